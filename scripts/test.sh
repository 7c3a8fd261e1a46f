#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the core (GoogleTest), the window
# (QTest, offscreen), the end-to-end tests, the core and the panel once more under
# AddressSanitizer with UndefinedBehaviorSanitizer, the core under ThreadSanitizer, the fuzzing
# targets for a few seconds each, and the Windows build of the core under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

export QT_QPA_PLATFORM=offscreen
started=$(date +%s)

cmake -S . -B build-tests -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORANE_TESTS=ON
cmake --build build-tests -j2
# The suites by their labels: core, gui (offscreen), cli, e2e.
for label in core gui cli e2e; do
  echo "== $label"
  ctest --test-dir build-tests --output-on-failure -j2 -L "^$label\$"
done

# Rows rebuilt from inside their own handlers, and the core's memory handling and arithmetic,
# checked by ASan and UBSan: the first error ends the run.
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELMORANE_TESTS=ON \
  -DVELMORANE_SANITIZE=address,undefined
cmake --build build-asan -j2 --target core_tests gui_config_panel_test
./build-asan/tests/core_tests --gtest_brief=1
ASAN_OPTIONS=detect_leaks=0 ./build-asan/tests/gui/gui_config_panel_test

# The sessions' threads, the bridges and the platform, checked by TSan.
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELMORANE_TESTS=ON -DVELMORANE_GUI=OFF \
  -DVELMORANE_SANITIZE=thread
cmake --build build-tsan -j2 --target core_tests
TSAN_OPTIONS=halt_on_error=1 ./build-tsan/tests/core_tests --gtest_brief=1

# Every parser and page reader fed random input for a few seconds each (longer runs:
# scripts/fuzz.sh SECONDS).
bash scripts/fuzz.sh 3

bash scripts/test-windows.sh

echo "All tests passed in $(( $(date +%s) - started )) s"
