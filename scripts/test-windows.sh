#!/usr/bin/env bash
# Builds the core, velmorane-cli and their tests for Windows (mingw-w64) and runs them under Wine:
# the Win32 code paths proven on Linux, velmorane-cli.exe end to end against stand-in games'
# pages and on loopback, and our rFactor 2 plug-in in a stand-in game. Fails when a test fails.
# Needs no display: the tests are console programs. (The figures under Wine: scripts/bench.sh.)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
. scripts/windows-build.sh

started=$(date +%s)
windows_build core_tests cli_e2e tools_tests rf2_plugin_game windows_resource_check
built=$(date +%s)
windows_wine

# Wine passes the program's exit code on: a failed test fails this script, and so does one still
# running after 10 minutes (each takes a minute at most).
status=0
ctest --test-dir "$windows_build_dir" --output-on-failure --timeout 600 -L '^windows$' || status=$?
tested=$(date +%s)
echo "Windows build: $((built - started)) s; tests under Wine: $((tested - built)) s"
wineserver -w
if [ "$status" -ne 0 ]; then
  echo "The Windows tests failed under Wine (exit code $status)"
  exit "$status"
fi
