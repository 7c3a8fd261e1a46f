# The Windows pieces of tools/ for the Linux program folder: Linux users run the games under
# Proton, where these pieces run as they do on Windows. This same source tree is configured for
# Windows (mingw-w64, without the window or the tests) in windows-tools/ of this build, and only
# its target windows_tools is built, its products written into this build's tools/. The pieces
# link the core, so they need mingw-w64 and the core's libraries for Windows, which
# scripts/windows-deps.sh installs and cross-builds into its cache. Configuring installs and
# builds nothing of that: without them, tools/ is left out, with one message.
#
#   -DVELMORANE_WINDOWS_TOOLS=OFF   a program folder without them (no mingw-w64 build at all)
option(VELMORANE_WINDOWS_TOOLS "Build the Windows pieces of tools/ (mingw-w64), when mingw-w64 and the cached Windows libraries are there" ON)
if(NOT VELMORANE_WINDOWS_TOOLS)
  return()
endif()

find_program(VELMORANE_MINGW_CXX x86_64-w64-mingw32-g++-posix)
set(windows_deps_status 1)
if(VELMORANE_MINGW_CXX AND EXISTS /usr/x86_64-w64-mingw32/lib/libz.a)
  execute_process(COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/windows-deps.sh --cached
    OUTPUT_VARIABLE windows_deps OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET
    RESULT_VARIABLE windows_deps_status)
endif()
if(NOT windows_deps_status EQUAL 0)
  message(STATUS "tools/ left out: no mingw-w64 or no Windows libraries in the cache yet "
    "(bash scripts/windows-deps.sh installs and builds them; then configure again)")
  return()
endif()

include(ExternalProject)
string(REPLACE ";" "|" windows_deps "${windows_deps}")  # one argument: LIST_SEPARATOR below
set(windows_tools_dir ${CMAKE_BINARY_DIR}/windows-tools)
ExternalProject_Add(windows_tools
  SOURCE_DIR ${CMAKE_SOURCE_DIR}
  BINARY_DIR ${windows_tools_dir}
  STAMP_DIR ${windows_tools_dir}-stamp
  TMP_DIR ${windows_tools_dir}-stamp
  CONFIGURE_COMMAND ${CMAKE_COMMAND} -S ${CMAKE_SOURCE_DIR} -B ${windows_tools_dir} -G ${CMAKE_GENERATOR}
    -DCMAKE_TOOLCHAIN_FILE=${CMAKE_SOURCE_DIR}/cmake/toolchain-mingw64.cmake
    -DCMAKE_BUILD_TYPE=Release -DVELMORANE_GUI=OFF -DVELMORANE_TESTS=OFF
    "-DCMAKE_FIND_ROOT_PATH=${windows_deps}" -DVELMORANE_TOOLS_DIR=${VELMORANE_PROGRAM_DIR}/tools
    -DCMAKE_C_COMPILER_LAUNCHER=${CMAKE_C_COMPILER_LAUNCHER}
    -DCMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER}
  LIST_SEPARATOR |
  BUILD_COMMAND ${CMAKE_COMMAND} --build ${windows_tools_dir} --target windows_tools
  # The sub-build knows what is out of date.
  BUILD_ALWAYS ON
  INSTALL_COMMAND "")

# Whatever the pieces put in tools/ (not the marker that build folders of older sources hold).
install(DIRECTORY ${VELMORANE_PROGRAM_DIR}/tools/ DESTINATION tools COMPONENT program PATTERN .keep EXCLUDE)
