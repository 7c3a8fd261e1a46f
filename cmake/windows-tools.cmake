# The Windows pieces of tools/ for the Linux program folder: Linux users run the games under
# Proton, where these pieces run as they do on Windows. This same source tree is configured for
# Windows (mingw-w64, without the window or the tests) in windows-tools/ of this build, and only
# its target windows_tools is built, its products written into this build's tools/. The pieces
# link the core, so the core's libraries for Windows come from scripts/windows-deps.sh (its cache;
# built there the first time).
#
#   -DVELMORANE_WINDOWS_TOOLS=OFF   a program folder without them (no mingw-w64 build at all)
option(VELMORANE_WINDOWS_TOOLS "Build the Windows pieces of tools/ (mingw-w64)" ON)
if(NOT VELMORANE_WINDOWS_TOOLS)
  return()
endif()

include(ExternalProject)
set(windows_tools_dir ${CMAKE_BINARY_DIR}/windows-tools)
ExternalProject_Add(windows_tools
  SOURCE_DIR ${CMAKE_SOURCE_DIR}
  BINARY_DIR ${windows_tools_dir}
  STAMP_DIR ${windows_tools_dir}-stamp
  TMP_DIR ${windows_tools_dir}-stamp
  CONFIGURE_COMMAND ${CMAKE_COMMAND}
    -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -DBINARY_DIR=${windows_tools_dir}
    -DGENERATOR=${CMAKE_GENERATOR} -DTOOLS_DIR=${VELMORANE_PROGRAM_DIR}/tools
    -P ${CMAKE_SOURCE_DIR}/cmake/windows-tools-configure.cmake
  BUILD_COMMAND ${CMAKE_COMMAND} --build ${windows_tools_dir} --target windows_tools
  # The sub-build knows what is out of date.
  BUILD_ALWAYS ON
  INSTALL_COMMAND "")

# Whatever the pieces put in tools/.
install(DIRECTORY ${VELMORANE_PROGRAM_DIR}/tools/ DESTINATION tools COMPONENT program)
