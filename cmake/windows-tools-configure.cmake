# Configures the Windows build of tools/ for cmake/windows-tools.cmake:
#   cmake -DSOURCE_DIR=... -DBINARY_DIR=... -DGENERATOR=... -DTOOLS_DIR=... -P windows-tools-configure.cmake
# The core's libraries for Windows: the prefixes that scripts/windows-deps.sh prints on its last line.
execute_process(COMMAND bash ${SOURCE_DIR}/scripts/windows-deps.sh
  OUTPUT_VARIABLE deps_output RESULT_VARIABLE deps_result)
if(NOT deps_result EQUAL 0)
  message(FATAL_ERROR "scripts/windows-deps.sh failed: the Windows pieces of tools/ cannot be built "
    "(configure with -DVELMORANE_WINDOWS_TOOLS=OFF to do without them)")
endif()
string(STRIP "${deps_output}" deps_output)
string(REGEX REPLACE ".*\n" "" deps "${deps_output}")

execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${BINARY_DIR} -G ${GENERATOR}
  -DCMAKE_TOOLCHAIN_FILE=${SOURCE_DIR}/cmake/toolchain-mingw64.cmake
  -DCMAKE_BUILD_TYPE=Release -DVELMORANE_GUI=OFF -DVELMORANE_TESTS=OFF
  "-DCMAKE_FIND_ROOT_PATH=${deps}" -DVELMORANE_TOOLS_DIR=${TOOLS_DIR}
  RESULT_VARIABLE configure_result)
if(NOT configure_result EQUAL 0)
  message(FATAL_ERROR "Configuring the Windows build of tools/ in ${BINARY_DIR} failed")
endif()
