# Run by CPack once the program folder is in place, before it packs it (CPACK_PRE_BUILD_SCRIPTS):
# with a certificate (scripts/package-windows.sh exports VELMORANE_SIGN_SCRIPT then), every
# program and library in it signed, those inside its archives too.
if(DEFINED ENV{VELMORANE_SIGN_SCRIPT} AND NOT "$ENV{VELMORANE_SIGN_SCRIPT}" STREQUAL "")
  execute_process(COMMAND bash "$ENV{VELMORANE_SIGN_SCRIPT}" folder "${CPACK_TEMPORARY_INSTALL_DIRECTORY}"
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "Signing the programs and libraries in ${CPACK_TEMPORARY_INSTALL_DIRECTORY} failed")
  endif()
endif()
