#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the core (GoogleTest), the window
# (QTest, offscreen), the end-to-end tests, the core and the panel once more under
# AddressSanitizer, and the Windows build of the core under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

export QT_QPA_PLATFORM=offscreen
started=$(date +%s)

cmake -S . -B build-tests -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORANE_TESTS=ON
cmake --build build-tests -j2
(cd build-tests && ctest --output-on-failure -j2)

# Rows rebuilt from inside their own handlers, and the core's memory handling, checked by ASan.
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELMORANE_TESTS=ON -DVELMORANE_ASAN=ON
cmake --build build-asan -j2 --target core_tests gui_config_panel_test
./build-asan/tests/core_tests --gtest_brief=1
ASAN_OPTIONS=detect_leaks=0 ./build-asan/tests/gui/gui_config_panel_test

bash scripts/test-windows.sh

echo "All tests passed in $(( $(date +%s) - started )) s"
