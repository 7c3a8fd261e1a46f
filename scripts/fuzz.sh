#!/usr/bin/env bash
# Builds the fuzzing targets with clang's libFuzzer (under ASan and UBSan) in build-fuzz/ and runs
# each one for SECONDS (default 60) from its seeds in tests/fuzz/corpus/NAME. What a run finds
# is kept in build-fuzz/findings/NAME/ (crash-*, and the inputs it learnt from); any crash fails
# the script. Prints each target's executions per second.
#
#   scripts/fuzz.sh --build-only   builds the targets and the suites that scripts/test.sh runs
#                                  from build-fuzz/ (the core's, the panel's), and runs nothing
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
. scripts/compiler-cache.sh

# -O1 and line tables only: what the sanitizers' reports need, at two thirds of the build's time.
build=build-fuzz
flags="-O1 -gline-tables-only -DNDEBUG"
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORANE_FUZZ=ON \
  -DVELMORANE_TESTS=ON -DVELMORANE_WINDOWS_TOOLS=OFF -DCMAKE_C_FLAGS_RELWITHDEBINFO="$flags" \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$flags" "${compiler_cache[@]}" > /dev/null
if [ "${1:-}" = --build-only ]; then
  cmake --build "$build" -j2 --target fuzz_targets core_tests gui_config_panel_test
  exit 0
fi
seconds=${1:-60}
cmake --build "$build" -j2 --target fuzz_targets

# One target a core, two at a time.
run_target() {
  local program=$1 name findings log runs
  name=$(basename "$program")
  name=${name#fuzz_}
  findings="$build/findings/$name"
  mkdir -p "$findings/learnt"
  log="$findings/last.log"
  if "$program" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$findings/" \
       "$findings/learnt" "tests/fuzz/corpus/$name" > "$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    echo "$name: $runs runs in $seconds s, $(( runs / seconds ))/s, no finding"
  else
    echo "$name: FINDING (see $findings/)"
    grep -E 'ERROR|runtime error|SUMMARY|Test unit written' "$log" | head -5
    return 1
  fi
}
status=0
running=0
for program in "$build"/tests/fuzz/fuzz_*; do
  run_target "$program" &
  running=$((running + 1))
  if [ "$running" -ge 2 ]; then
    wait -n || status=1
    running=$((running - 1))
  fi
done
while [ "$running" -gt 0 ]; do
  wait -n || status=1
  running=$((running - 1))
done
exit "$status"
