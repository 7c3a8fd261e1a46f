#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test, each build once and through the compiler
# cache (scripts/compiler-cache.sh), each build but the first while the tests of the one before
# run:
#   - the style of every C and C++ file (clang-format);
#   - the core (GoogleTest) under AddressSanitizer and UndefinedBehaviorSanitizer, with the
#     fuzzing targets for a few seconds each, and under ThreadSanitizer;
#   - the plain build of what scripts/run.sh runs, and the suites that run the programs: the
#     window (QTest, offscreen), velmorane-cli, end to end;
#   - the Windows build of the core, velmorane-cli and tools/ under Wine (scripts/test-windows.sh);
#   - what the program installs into games (label tools): Assetto Corsa's app under this Python,
#     and the archive that the Windows build made.
# The benchmarks, which print figures and test nothing, are scripts/bench.sh's.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
. scripts/compiler-cache.sh

export QT_QPA_PLATFORM=offscreen
started=$(date +%s)
mkdir -p build-logs
stages=()
note() { stages+=("$(printf '%-34s %5d s' "$1" "$2")"); }
# stage NAME COMMAND...: runs the command, and notes how long it took.
stage() {
  local name=$1 from
  shift
  echo "== $name"
  from=$(date +%s)
  "$@"
  note "$name" $(( $(date +%s) - from ))
}
# A build runs in the background while the tests of the build before it run: they mostly wait (on
# their games, sessions and programs), the build keeps both cores busy; for the same reason the
# core's suites run four tests at a time. No two suites ever run at
# once: they share the games' page names, the state folder and the loopback ports.
#   background NAME COMMAND...   starts it, its output in build-logs/ ("build-windows.log")
#   foreground                   waits for it; shows its log and fails when it failed
background() {
  bg_name=$1
  shift
  bg_log="build-logs/$(sed 's/[^a-z]\+/-/g' <<< "${bg_name,,}").log"
  echo "== $bg_name (in the background, $bg_log)"
  bg_from=$(date +%s)
  # Its own time, noted when it ends (the tests beside it may end later).
  { "$@" && date +%s > "$bg_log.end"; } > "$bg_log" 2>&1 &
  bg_pid=$!
}
foreground() {
  if ! wait "$bg_pid"; then
    tail -n 60 "$bg_log"
    echo "$bg_name failed: $bg_log"
    exit 1
  fi
  note "$bg_name" $(( $(cat "$bg_log.end") - bg_from ))
}
trap 'if [ -n "${bg_pid:-}" ]; then kill "$bg_pid" 2> /dev/null || true; fi' EXIT

stage "style" bash scripts/check-format.sh

# The plain build (build-plain/): what scripts/run.sh runs, the image generator that paints the
# Windows programs' icon, and the suites that run the programs, in one ctest: the window
# (offscreen), velmorane-cli, end to end. tools/ comes from the Windows build.
plain_build() {
  cmake -S . -B build-plain -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORANE_TESTS=ON \
    -DVELMORANE_WINDOWS_TOOLS=OFF "${compiler_cache[@]}" > /dev/null
  cmake --build build-plain -j2 --target Configurateur_Velmorane velmorane-cli carried_data paint_images \
    program_tests
}
stage "build: plain" plain_build

# The Windows build of the core, velmorane-cli, their tests and tools/ (its icon painted by the
# plain build's image generator), then its tests under Wine.
VELMORANE_HOST_IMAGE_GENERATOR="$PWD/build-plain/src/imagegen/paint_images" \
  background "build: Windows" bash scripts/test-windows.sh --build
stage "tests: programs" ctest --test-dir build-plain --output-on-failure -j2 -L '^(gui|cli|e2e)$'
foreground

# The core under AddressSanitizer and UndefinedBehaviorSanitizer (clang, build-fuzz/): every
# parser and page reader fed random input for a few seconds each (longer runs: scripts/fuzz.sh
# SECONDS), then the core's suite and the panel's (rows rebuilt from inside their own handlers);
# the first error ends the run.
background "build: sanitizers" bash scripts/fuzz.sh --build-only
stage "tests: Windows, under Wine" bash scripts/test-windows.sh --run
# What the program installs into games: Assetto Corsa's app under this Python, and the archive
# that the Windows build made.
VELMORANE_AC_ARCHIVE="$PWD/build-windows/tools/Velmorane_exp.zip" \
  stage "tests: tools" ctest --test-dir build-plain --output-on-failure -L '^tools$'
foreground

# The sessions' threads, the bridges and the platform, checked by TSan (build-tsan/).
tsan_build() {
  cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELMORANE_TESTS=ON -DVELMORANE_GUI=OFF \
    -DVELMORANE_SANITIZE=thread -DVELMORANE_WINDOWS_TOOLS=OFF "${compiler_cache[@]}" > /dev/null
  cmake --build build-tsan -j2 --target core_tests
}
background "build: thread sanitizer" tsan_build
stage "fuzzing" bash scripts/fuzz.sh 3
sanitized_tests() {
  ctest --test-dir build-fuzz --output-on-failure -j4 -L '^core$'
  ctest --test-dir build-fuzz --output-on-failure -R '^gui\.config_panel_test$'
}
stage "tests: sanitizers" sanitized_tests
foreground
TSAN_OPTIONS=halt_on_error=1 stage "tests: thread sanitizer" \
  ctest --test-dir build-tsan --output-on-failure -j4 -L '^core$'
bg_pid=

echo "Stages:"
printf '  %s\n' "${stages[@]}"
if command -v ccache > /dev/null; then ccache --show-stats | grep -iE '^ *(hits|misses|cacheable)' || true; fi
echo "All tests passed in $(( $(date +%s) - started )) s"
