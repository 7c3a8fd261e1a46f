#!/usr/bin/env bash
# Builds the program and saves pictures of its window, under a virtual X server, into
# build/screenshots/: at start, with "DiRT 4" and with "iRacing" (both given a loopback
# address, so that nothing is ever sent off this machine), at 100 % display scale; then the set
# at 100, 125, 150 and 200 % (scripts/display-scales.sh) in build/screenshots/scales/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja > /dev/null
cmake --build build -j2 --target Configurateur_Velmorane
out=build/screenshots
mkdir -p "$out"

shoot() {
  local name=$1; shift
  # 96 dots per inch: 100 %.
  VELMORANE_SCREENSHOT="$out/$name.png" xvfb-run -a -s "-screen 0 1440x1440x24 -dpi 96" \
    ./build/Configurateur_Velmorane "$@" > "$out/$name.log" 2>&1
  echo "$out/$name.png"
}

shoot start
shoot dirt4 "DiRT 4" 127.0.0.52
shoot iracing "iRacing" 127.0.0.52

bash scripts/display-scales.sh ./build/Configurateur_Velmorane "$out/scales"
ls "$out"/scales/*.png
