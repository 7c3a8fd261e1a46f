#!/usr/bin/env bash
# Builds the core, velmorane-cli and their tests for Windows (mingw-w64) and runs them under Wine:
# the Win32 code paths proven on Linux, velmorane-cli.exe end to end against stand-in games'
# pages and on loopback, and our rFactor 2 plug-in in a stand-in game. Fails when a test fails.
# Then prints the pacing figures and the plug-in's under Wine.
# Needs no display: the tests are console programs.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

# pugixml, libzip and inih for Windows, from the cache (built there first when missing): their
# prefixes, as a CMake list on the script's last line.
deps_started=$(date +%s)
deps=$(bash scripts/windows-deps.sh | tail -n 1)
echo "Windows libraries ready in $(( $(date +%s) - deps_started )) s"

build=build-windows
started=$(date +%s)
# Other prefixes (a library of another version): CMake's remembered package folders go with the old.
if [ "$(cat "$build/windows-libraries" 2>/dev/null)" != "$deps" ]; then
  rm -f "$build/CMakeCache.txt"
fi
# The image generator that paints the programs' icon runs on this machine: the one given in
# VELMORANE_HOST_IMAGE_GENERATOR (scripts/test.sh passes its Linux build's), else built here.
cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORANE_TESTS=ON -DCMAKE_FIND_ROOT_PATH="$deps" \
  -DVELMORANE_HOST_IMAGE_GENERATOR="${VELMORANE_HOST_IMAGE_GENERATOR:-}"
echo "$deps" > "$build/windows-libraries"
# What the tests below run (the benchmarks but these two are built on demand).
cmake --build "$build" -j2 --target core_tests cli_e2e tools_tests rf2_plugin_game pacing_bench \
  rfactor2_plugin_win_bench windows_resource_check
built=$(date +%s)

# A Wine prefix of the build's own. No Mono or Gecko installers, no crash debugger (a death
# test's child then ends at once), no Wine diagnostics.
export WINEPREFIX="$PWD/$build/wine-prefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
unset DISPLAY WAYLAND_DISPLAY
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  wineboot -i >/dev/null 2>&1
  wineserver -w
fi

# Wine passes the program's exit code on: a failed test fails this script, and so does one still
# running after 10 minutes (each takes a minute at most).
status=0
ctest --test-dir "$build" --output-on-failure --timeout 600 -L '^windows$' || status=$?
tested=$(date +%s)
echo "Windows build: $((built - started)) s; tests under Wine: $((tested - built)) s"
if [ "$status" -ne 0 ]; then
  echo "The Windows tests failed under Wine (exit code $status)"
  wineserver -w
  exit "$status"
fi

echo "Pacing under Wine:"
wine "$build/tests/bench/pacing_bench.exe"
echo "Our rFactor 2 plug-in under Wine:"
wine "$build/tests/bench/rfactor2_plugin_win_bench.exe"
wineserver -w
