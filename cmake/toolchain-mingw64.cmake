# The Windows build of the core and its tests: mingw-w64 with posix threads, the C and C++
# runtimes linked in, so that the programs run under Wine (or on Windows) with no DLL beside them.
#   cmake -S . -B build-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

# Windows libraries are looked for only under these roots: mingw-w64's own, and those given with
# -DCMAKE_FIND_ROOT_PATH=... (scripts/windows-deps.sh's prefixes, Qt's from scripts/windows-qt.sh).
list(APPEND CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
list(REMOVE_DUPLICATES CMAKE_FIND_ROOT_PATH)
# The compiler checks read this file again in projects of their own: give them the same roots, or
# they set pkg-config's folders below without the given ones, for the rest of the configuration.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES CMAKE_FIND_ROOT_PATH)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config reads the same roots' .pc files, never the Linux ones. (Compiler checks read this
# file again without the given roots, in the same process: they leave the environment alone.)
get_property(_velmorane_in_try_compile GLOBAL PROPERTY IN_TRY_COMPILE)
if(NOT _velmorane_in_try_compile)
  set(_velmorane_pc_dirs)
  foreach(_root IN LISTS CMAKE_FIND_ROOT_PATH)
    list(APPEND _velmorane_pc_dirs ${_root}/lib/pkgconfig ${_root}/share/pkgconfig)
  endforeach()
  string(REPLACE ";" ":" _velmorane_pc_dirs "${_velmorane_pc_dirs}")
  set(ENV{PKG_CONFIG_LIBDIR} "${_velmorane_pc_dirs}")
  set(ENV{PKG_CONFIG_PATH} "")
endif()
# The programs are linked statically: zlib's static library, not its DLL's import library.
set(ZLIB_USE_STATIC_LIBS ON)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")

# Programs built here run under Wine (gtest discovery, try_run).
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
