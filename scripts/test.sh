#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the core (GoogleTest), the window
# (QTest, offscreen), the end-to-end tests, the fuzzing targets for a few seconds each, the core
# and the panel once more under AddressSanitizer with UndefinedBehaviorSanitizer, the core under
# ThreadSanitizer, and the Windows build of the core and of velmorane-cli under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

export QT_QPA_PLATFORM=offscreen
started=$(date +%s)

# The Windows pieces of tools/ are built once, by the Windows build below, and checked there.
cmake -S . -B build-tests -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORANE_TESTS=ON \
  -DVELMORANE_WINDOWS_TOOLS=OFF
cmake --build build-tests -j2
# The suites by their labels: core, gui (offscreen), cli, e2e.
for label in core gui cli e2e; do
  echo "== $label"
  ctest --test-dir build-tests --output-on-failure -j2 -L "^$label\$"
done

# Every parser and page reader fed random input for a few seconds each (longer runs:
# scripts/fuzz.sh SECONDS), in a clang build under ASan and UBSan (build-fuzz/). The same build
# then runs the core tests and the panel's: rows rebuilt from inside their own handlers, the
# core's memory handling and arithmetic; the first error ends the run.
bash scripts/fuzz.sh 3
cmake --build build-fuzz -j2 --target core_tests gui_config_panel_test
ctest --test-dir build-fuzz --output-on-failure -j2 -L '^core$'
ctest --test-dir build-fuzz --output-on-failure -R '^gui\.config_panel_test$'

# The sessions' threads, the bridges and the platform, checked by TSan.
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELMORANE_TESTS=ON -DVELMORANE_GUI=OFF \
  -DVELMORANE_SANITIZE=thread
cmake --build build-tsan -j2 --target core_tests
TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build-tsan --output-on-failure -j2 -L '^core$'

# The Windows build paints its programs' icon with this build's image generator.
cmake --build build-tests -j2 --target paint_images
VELMORANE_HOST_IMAGE_GENERATOR="$PWD/build-tests/src/imagegen/paint_images" bash scripts/test-windows.sh

# What the program installs into games (label tools): Assetto Corsa's app under this Python, and
# the archive that the Windows build made.
echo "== tools"
VELMORANE_AC_ARCHIVE="$PWD/build-windows/tools/Velmorane_exp.zip" \
  ctest --test-dir build-tests --output-on-failure -L '^tools$'

echo "All tests passed in $(( $(date +%s) - started )) s"
