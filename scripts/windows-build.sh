# Sourced by test-windows.sh and bench.sh: the Windows build (mingw-w64) in build-windows/, and
# the Wine prefix its programs run in.
#
#   windows_build TARGET...   configures build-windows/ and builds the targets given
#   windows_wine              sets up and exports the build's own Wine prefix (made on first use)
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/compiler-cache.sh"
windows_build_dir=build-windows

windows_build() {
  # pugixml, libzip and inih for Windows, from the cache (built there first when missing): their
  # prefixes, as a CMake list on the script's last line.
  local deps_started deps build=$windows_build_dir
  deps_started=$(date +%s)
  deps=$(bash "$here/windows-deps.sh" | tail -n 1)
  echo "Windows libraries ready in $(( $(date +%s) - deps_started )) s"
  # Other prefixes (a library of another version): CMake's remembered package folders go with the old.
  if [ "$(cat "$build/windows-libraries" 2>/dev/null)" != "$deps" ]; then
    rm -f "$build/CMakeCache.txt"
  fi
  # The image generator that paints the programs' icon runs on this machine: the one given in
  # VELMORANE_HOST_IMAGE_GENERATOR (scripts/test.sh passes its Linux build's), else built here.
  cmake -S "$here/.." -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORANE_TESTS=ON -DCMAKE_FIND_ROOT_PATH="$deps" \
    -DVELMORANE_HOST_IMAGE_GENERATOR="${VELMORANE_HOST_IMAGE_GENERATOR:-}" "${compiler_cache[@]}"
  echo "$deps" > "$build/windows-libraries"
  cmake --build "$build" -j2 --target "$@"
}

windows_wine() {
  # No Mono or Gecko installers, no crash debugger (a death test's child then ends at once), no
  # Wine diagnostics. Needs no display: the programs run here are console programs.
  export WINEPREFIX="$PWD/$windows_build_dir/wine-prefix"
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
  unset DISPLAY WAYLAND_DISPLAY
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    wineboot -i > /dev/null 2>&1
    wineserver -w
  fi
}
