#!/usr/bin/env bash
# The core's libraries for the Windows build: pugixml, libzip and inih, cross-built with
# mingw-w64 (posix threads, cmake/toolchain-mingw64.cmake) as static libraries from Debian's own
# source packages of the versions the Linux build uses; zlib is Debian's libz-mingw-w64-dev.
# Each is installed into a prefix of its own in the user's cache folder, keyed by its version:
#   ${XDG_CACHE_HOME:-~/.cache}/configurateur-velmorane/windows/NAME-VERSION-rN/
# and built only when missing. Prints the prefixes on its last line as a CMake list, for
# -DCMAKE_FIND_ROOT_PATH=... with the project's toolchain (find_package(pugixml),
# find_package(libzip), pkg-config inih and libzip). A library whose source package cannot be
# downloaded (after a few tries) is left out with a warning, and tried again on the next run.
#
#   scripts/windows-deps.sh --cached   installs, downloads and builds nothing: prints the prefixes
#                                      when every library is in the cache already, else names what
#                                      is missing on standard error and exits with 1
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(dirname "$here")
. "$here/debian-source.sh"
cached_only=0
if [ "${1:-}" = --cached ]; then
  cached_only=1
else
  bash "$here/install-deps.sh" >&2
fi

# Bump when the build of the libraries changes: the cache keys change with it.
recipe=r2
cache=$(velmorane_cache)
toolchain="$repo/cmake/toolchain-mingw64.cmake"
jobs=${VELMORANE_JOBS:-2}
prefixes=()
unavailable=()

# build_library BINARY_PACKAGE NAME [SOURCE VERSION]: the cached prefix of NAME, built by
# build_NAME SRC PREFIX when missing, from the source package of the installed BINARY_PACKAGE
# (or SOURCE VERSION when given). A prefix counts once its .complete is written, last; a lock
# keeps two runs from building the same one.
build_library() {
  local package=$1 name=$2 source version prefix
  if [ $# -ge 4 ]; then
    source=$3 version=$4
  else
    read -r source version < <(debian_source_of "$package" 2>/dev/null || echo "$package")
  fi
  prefix="$cache/windows/$name-$version-$recipe"
  if [ "$cached_only" -eq 1 ] && [ ! -f "$prefix/.complete" ]; then
    unavailable+=("$name ${version:-(no $package installed)}")
    return 0
  fi
  if [ ! -f "$prefix/.complete" ]; then
    mkdir -p "$cache/windows"
    exec 9> "$cache/windows/.$name.lock"
    flock 9
    if [ ! -f "$prefix/.complete" ]; then
      local started src build="$cache/build/$name-$version-$recipe"
      started=$(date +%s)
      if ! src=$(fetch_debian_source "$source" "$version" "$cache/sources/${source}_$version"); then
        # Left out, loudly: a build that does not use it goes on, one that does stops at its
        # find_package or pkg_check_modules.
        unavailable+=("$name $version")
        exec 9>&-
        return 0
      fi
      rm -rf "$prefix" "$build"
      mkdir -p "$build"
      echo "Building $name $version for Windows" >&2
      upstream_version=${version#*:}
      upstream_version=${upstream_version%-*}
      ( cd "$build" && "build_$name" "$src" "$prefix" ) > "$build.log" 2>&1 || {
        tail -40 "$build.log" >&2
        echo "Building $name for Windows failed; the whole log: $build.log" >&2
        exit 1
      }
      echo "$source $version, $recipe, built in $(( $(date +%s) - started )) s" > "$prefix/.complete"
      rm -rf "$build" "$build.log"
      cat "$prefix/.complete" >&2
    fi
    exec 9>&-
  fi
  prefixes+=("$prefix")
}

cmake_windows() {
  local src=$1 prefix=$2; shift 2
  cmake -S "$src" -B . -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_INSTALL_LIBDIR=lib \
    -DBUILD_SHARED_LIBS=OFF "$@"
  nice -n 10 cmake --build . -j"$jobs"
  cmake --install .
}

build_pugixml() {
  # Debian's options but for the shared library: no wide characters, no compact mode.
  cmake_windows "$1" "$2" -DPUGIXML_BUILD_TESTS=OFF
}

build_libzip() {
  # zlib only (the Linux build also has bzip2, which has no mingw-w64 package), AES through the
  # Windows cryptography API.
  cmake_windows "$1" "$2" -DENABLE_COMMONCRYPTO=OFF -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF \
    -DENABLE_OPENSSL=OFF -DENABLE_WINDOWS_CRYPTO=ON -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF \
    -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF
  # A static libzip needs zlib (and the Windows libraries) wherever it is linked: its CMake
  # package then finds zlib itself, and pkg-config gives it without --static.
  local config="$2/lib/cmake/libzip/libzip-config.cmake"
  sed -i 's|^include("${CMAKE_CURRENT_LIST_DIR}/libzip-targets.cmake")|include(CMakeFindDependencyMacro)\nfind_dependency(ZLIB)\n&|' "$config"
  grep -q '^find_dependency(ZLIB)' "$config"
  sed -i -e '/^Libs:/s/$/ -l:libz.a -lbcrypt -ladvapi32/' -e '/^Libs.private:/d' "$2/lib/pkgconfig/libzip.pc"
}

build_inih() {
  # Debian builds it with meson and the default options, which its inih.pc carries as no
  # definitions at all: ini.c compiled alone is the same library. Its pkg-config file as Debian's.
  local src=$1 prefix=$2
  x86_64-w64-mingw32-gcc-posix -O2 -g -Wall -c "$src/ini.c" -o ini.o
  mkdir -p "$prefix/lib/pkgconfig" "$prefix/include"
  x86_64-w64-mingw32-ar rcs "$prefix/lib/libinih.a" ini.o
  install -m 644 "$src/ini.h" "$prefix/include/"
  cat > "$prefix/lib/pkgconfig/inih.pc" <<PC
prefix=$prefix
includedir=\${prefix}/include
libdir=\${prefix}/lib

Name: inih
Description: simple .INI file parser
Version: $upstream_version
Libs: -L\${libdir} -linih
Cflags: -I\${includedir}
PC
}

build_library libpugixml-dev pugixml
build_library libzip-dev libzip
# Debian's archive no longer serves the source files of bookworm's libinih (55-1: 404 for its
# tarballs, though its .dsc is still listed). The next release's, trixie's 59-1, has the same
# interface and the same default options, and is the one built.
velmorane_sources_also_from trixie
build_library libinih-dev inih libinih 59-1

if [ "$cached_only" -eq 1 ] && [ ${#unavailable[@]} -gt 0 ]; then
  echo "not in the cache ($cache/windows): ${unavailable[*]}" >&2
  exit 1
fi
if [ ${#unavailable[@]} -gt 0 ]; then
  {
    echo "WARNING: no Windows build of: ${unavailable[*]}"
    echo "WARNING: its Debian source package could not be downloaded; it is tried again next run."
  } >&2
fi
(IFS=';'; echo "${prefixes[*]}")
