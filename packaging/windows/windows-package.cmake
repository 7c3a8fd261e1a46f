# The Windows program folder, as the zip carries it: both programs beside img/, tools/, Datas/,
# with what the window loads: Qt's DLLs, its Windows platform plug-in (platforms/), its native
# style (styles/), Qt's French texts (translations/) and the mingw-w64 runtime DLLs that Qt's
# DLLs need (the programs themselves link theirs in). Then CPack makes the zip and the setup
# program:
#   cpack --config BUILD/CPackConfig.cmake  ->  dist/Configurateur_Velmorane-VERSION-win64.zip
#                                               dist/Configurateur_Velmorane-VERSION-win64-setup.exe

install(FILES packaging/windows/LISEZMOI.txt DESTINATION .)

if(TARGET Configurateur_Velmorane)
  set_target_properties(Configurateur_Velmorane PROPERTIES WIN32_EXECUTABLE ON)
  # Qt's targets, with its plug-ins', as src/gui found them (imported targets stay in their folder).
  find_package(Qt5 REQUIRED COMPONENTS Widgets)

  install(FILES $<TARGET_FILE:Qt5::Core> $<TARGET_FILE:Qt5::Gui> $<TARGET_FILE:Qt5::Widgets>
    DESTINATION .)
  install(FILES $<TARGET_FILE:Qt5::QWindowsIntegrationPlugin> DESTINATION platforms)
  if(TARGET Qt5::QWindowsVistaStylePlugin)
    install(FILES $<TARGET_FILE:Qt5::QWindowsVistaStylePlugin> DESTINATION styles)
  endif()

  # Qt's own translation is the same file on every system: Debian's (qttranslations5-l10n).
  set(VELMORANE_QT_TRANSLATION /usr/share/qt5/translations/qtbase_fr.qm CACHE FILEPATH
    "Qt's French translation shipped in translations/")
  if(NOT EXISTS ${VELMORANE_QT_TRANSLATION})
    message(FATAL_ERROR "${VELMORANE_QT_TRANSLATION} is missing (Debian package qttranslations5-l10n)")
  endif()
  install(FILES ${VELMORANE_QT_TRANSLATION} DESTINATION translations)

  foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
      OUTPUT_VARIABLE dll_path OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT IS_ABSOLUTE "${dll_path}" OR NOT EXISTS "${dll_path}")
      message(FATAL_ERROR "mingw-w64's ${dll} was not found (${CMAKE_CXX_COMPILER} -print-file-name)")
    endif()
    install(FILES ${dll_path} DESTINATION .)
    # Debian ships them with their debugging data: 24 MB for libstdc++ alone.
    install(CODE "execute_process(COMMAND ${CMAKE_STRIP} --strip-unneeded \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${dll}\" COMMAND_ERROR_IS_FATAL ANY)")
  endforeach()
endif()

set(CPACK_GENERATOR ZIP NSIS)
set(CPACK_PACKAGE_NAME Configurateur_Velmorane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR ${VELMORANE_WINDOWS_PUBLISHER})
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_SOURCE_DIR}/dist)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
# One folder, whatever install component a file belongs to.
set(CPACK_MONOLITHIC_INSTALL ON)
# Each package's file name (and the setup program's numbers): packaging/windows/cpack-generators.cmake.
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/cpack-generators.cmake)

# The setup program (cpack -G NSIS, makensis from Debian's nsis): the script of our own,
# packaging/windows/NSIS.template.in, in place of CPack's.
set(CPACK_MODULE_PATH ${CMAKE_CURRENT_LIST_DIR})
set(CPACK_NSIS_DISPLAY_NAME ${VELMORANE_WINDOWS_PRODUCT})
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY ${VELMORANE_WINDOWS_PRODUCT})
set(CPACK_NSIS_INSTALLED_ICON_NAME Configurateur_Velmorane.exe)
set(CPACK_NSIS_MUI_ICON ${VELMORANE_WINDOWS_ICON})
set(CPACK_NSIS_MUI_UNIICON ${VELMORANE_WINDOWS_ICON})
set(CPACK_NSIS_COPYRIGHT ${VELMORANE_WINDOWS_COPYRIGHT})
set(CPACK_NSIS_COMPRESSOR "/SOLID lzma")
# Signing, when scripts/package-windows.sh is given a certificate (scripts/sign-windows.sh): every
# program and library once in place, before CPack packs them; the uninstaller and the setup
# program by makensis, through the file the script then writes beside this build.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/sign-staged.cmake)
set(CPACK_VELMORANE_SIGN_INCLUDE ${CMAKE_BINARY_DIR}/sign-windows.nsh)
include(CPack)
