#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the core (GoogleTest), the window
# (QTest, offscreen), the end-to-end tests, and the Windows build of the core under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

export QT_QPA_PLATFORM=offscreen
cmake -S . -B build-tests -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORANE_TESTS=ON
cmake --build build-tests -j2
(cd build-tests && ctest --output-on-failure -j2)

if [ -f scripts/test-windows.sh ]; then
  bash scripts/test-windows.sh
fi
