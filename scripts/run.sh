#!/usr/bin/env bash
# Installs what is missing, builds the program folder in build/, and starts the program.
# Arguments are passed to the program: a game's display name and a simulator address.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
# The Windows libraries that tools/ is built with, cross-built into the cache the first time.
bash scripts/windows-deps.sh > /dev/null
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j2
exec ./build/Configurateur_Velmorane "$@"
