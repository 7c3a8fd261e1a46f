#!/usr/bin/env bash
# Builds the core, velmorane-cli and their tests for Windows (mingw-w64) and runs them under Wine:
# the Win32 code paths proven on Linux, velmorane-cli.exe end to end against stand-in games'
# pages and on loopback, and our rFactor 2 plug-in in a stand-in game. Fails when a test fails.
# Needs no display: the tests are console programs. (The figures under Wine: scripts/bench.sh.)
#
#   scripts/test-windows.sh            builds, then runs the tests
#   scripts/test-windows.sh --build    builds only
#   scripts/test-windows.sh --run      runs the tests of the last build
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
. scripts/windows-build.sh
mode=${1:-all}

if [ "$mode" != --run ]; then
  started=$(date +%s)
  windows_build core_tests cli_e2e tools_tests rf2_plugin_game windows_resource_check
  echo "Windows build: $(( $(date +%s) - started )) s"
fi
[ "$mode" != --build ] || exit 0

started=$(date +%s)
windows_wine
# Wine passes the program's exit code on: a failed test fails this script, and so does one still
# running after 10 minutes (each takes a minute at most).
status=0
ctest --test-dir "$windows_build_dir" --output-on-failure --timeout 600 -L '^windows$' || status=$?
echo "Tests under Wine: $(( $(date +%s) - started )) s"
wineserver -w
if [ "$status" -ne 0 ]; then
  echo "The Windows tests failed under Wine (exit code $status)"
  exit "$status"
fi
