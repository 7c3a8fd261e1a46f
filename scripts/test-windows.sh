#!/usr/bin/env bash
# Builds the core and its tests for Windows (mingw-w64) and runs them under Wine: the Win32 code
# paths proven on Linux. Fails when a test fails. Then prints the pacing figures under Wine.
# Needs no display: the tests are console programs.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

build=build-windows
started=$(date +%s)
cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORANE_TESTS=ON
cmake --build "$build" -j2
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

# Wine passes the program's exit code on: a failed test fails this script.
status=0
wine "$build/tests/core_tests.exe" "$@" || status=$?
tested=$(date +%s)
echo "Windows build: $((built - started)) s; tests under Wine: $((tested - built)) s"
if [ "$status" -ne 0 ]; then
  echo "core_tests.exe failed under Wine (exit code $status)"
  wineserver -w
  exit "$status"
fi

echo "Pacing under Wine:"
wine "$build/tests/bench/pacing_bench.exe"
wineserver -w
