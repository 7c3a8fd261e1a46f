# Read by CPack for each package it makes (CPACK_PROJECT_CONFIG_FILE), after any -D given to cpack:
# the names that follow the version, so that `cpack -D CPACK_PACKAGE_VERSION=...` renames them too.
#   ZIP   Configurateur_Velmorane-VERSION-win64.zip, its files in a folder of that name;
#   NSIS  Configurateur_Velmorane-VERSION-win64-setup.exe, with the version in four numbers for its
#         own properties.
if(CPACK_GENERATOR STREQUAL "NSIS")
  set(CPACK_PACKAGE_FILE_NAME "Configurateur_Velmorane-${CPACK_PACKAGE_VERSION}-win64-setup")
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
  string(REGEX MATCHALL "[0-9]+" numbers "${CPACK_PACKAGE_VERSION}.0.0.0")
  list(SUBLIST numbers 0 4 numbers)
  list(JOIN numbers "." CPACK_NSIS_FILE_VERSION)
else()
  set(CPACK_PACKAGE_FILE_NAME "Configurateur_Velmorane-${CPACK_PACKAGE_VERSION}-win64")
endif()
