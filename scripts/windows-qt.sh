#!/usr/bin/env bash
# Qt 5 for the Windows build of the window: Debian's qtbase source package, of the version the
# Linux build uses, cross-built with mingw-w64 (posix threads) into the user's cache folder:
#   ${XDG_CACHE_HOME:-~/.cache}/configurateur-velmorane/qt5-windows/VERSION-rN/
# Core, Gui, Widgets (and Test), the Windows platform plug-in and the usual image and style
# plug-ins, as DLLs; bundled zlib, libpng, libjpeg, pcre2, freetype and harfbuzz; no OpenGL, no
# D-Bus, no ICU. bin/ holds the Linux moc, rcc, uic and qmake, and lib/cmake/ the Qt5 CMake
# packages, so that a mingw-w64 CMake build finds Qt with
#   -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake -DCMAKE_FIND_ROOT_PATH=PREFIX
# Built only when missing (28 minutes on two idle cores, up to 60 while they build other things); prints the prefix on its last
# line. Not part of the every-change test command.
# VELMORANE_JOBS sets make's job count (default 2).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/debian-source.sh"
bash "$here/install-deps.sh" >&2

# Bump when the options below change: the cache key changes with it.
recipe=r1
read -r source version < <(debian_source_of qtbase5-dev)
cache=$(velmorane_cache)
prefix="$cache/qt5-windows/$version-$recipe"
if [ -f "$prefix/.complete" ]; then
  echo "$prefix"
  exit 0
fi

mkdir -p "$cache"
exec 9> "$cache/.qt5-windows.lock"
flock 9
if [ -f "$prefix/.complete" ]; then
  echo "$prefix"
  exit 0
fi

started=$(date +%s)
src=$(fetch_debian_source "$source" "$version" "$cache/sources/${source}_$version")

# configure finds the cross compilers as CROSS_COMPILE + gcc/g++: those names must be the posix
# thread model's, as the rest of the Windows build's.
tools="$cache/build/mingw-posix-bin"
mkdir -p "$tools"
for t in gcc g++; do
  ln -sf "$(command -v x86_64-w64-mingw32-$t-posix)" "$tools/x86_64-w64-mingw32-$t"
done
export PATH="$tools:$PATH"

build="$cache/build/qtbase-$version-$recipe"
jobs=${VELMORANE_JOBS:-2}
mkdir -p "$build"
cd "$build"
if [ ! -f .configured ]; then
  "$src/configure" -prefix "$prefix" \
    -xplatform win32-g++ -device-option CROSS_COMPILE=x86_64-w64-mingw32- \
    -release -shared -opensource -confirm-license -silent \
    -nomake examples -nomake tests -no-pkg-config \
    -no-opengl -no-dbus -no-icu -no-fontconfig \
    -qt-zlib -qt-libpng -qt-libjpeg -qt-pcre -qt-freetype -qt-harfbuzz \
    -no-feature-tabletevent \
    -no-feature-network -no-feature-sql -no-feature-xml -no-feature-concurrent \
    -no-feature-printer \
    > configure.log 2>&1 || { tail -50 configure.log >&2; exit 1; }
  touch .configured
fi
# Only the libraries ("Build parts: libs"): no examples, tests or documentation.
nice -n 10 make -j"$jobs" > make.log 2>&1 || { tail -50 make.log >&2; exit 1; }
rm -rf "$prefix"
make install > install.log 2>&1 || { tail -50 install.log >&2; exit 1; }

echo "$source $version, $recipe, built in $(( $(date +%s) - started )) s" > "$prefix/.complete"
cat "$prefix/.complete" >&2
cd /
# The build tree and the unpacked sources (the downloaded ones stay) are not needed any more.
rm -rf "$build" "$src" "$(dirname "$src")/.unpacked"
echo "$prefix"
