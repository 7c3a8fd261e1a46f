#!/usr/bin/env bash
# Pictures of the window at 100, 125, 150 and 200 % display scale, into FOLDER as
# NAME-PERCENT.png, for the test command's check (display_scale_check) and for scripts/screenshots.sh:
#
#     bash scripts/display-scales.sh PROGRAM FOLDER
#
# Each scale is a virtual X server of that many dots per inch (96, 120, 144, 192), as a desktop
# set to that scale gives: "dirt4" (the file rows) and "iracing" (the synchronisation rows and
# the lamp; its address is refused, so no synchronisation starts). "user" shows that the user's
# own factors still decide: QT_SCALE_FACTOR=0.5 on a 192 dpi screen (100 %), QT_SCALE_FACTOR=1.25
# on a 96 dpi one (125 %), QT_SCREEN_SCALE_FACTORS=1.5 on a 192 dpi one (150 %). Each picture is
# the window's own (VELMORANE_SCREENSHOT), with its layout.
set -euo pipefail
program=$(realpath "$1")
folder=$2
mkdir -p "$folder"
rm -f "$folder"/*.png "$folder"/*.log
state=$(mktemp -d)
servers=()
shots=()
trap 'for pid in "${servers[@]}"; do kill "$pid" 2>/dev/null || true; done; rm -rf "$state"' EXIT

# Starts an X server of $1 dots per inch and sets `display`. Its screen is 15 inches square:
# a whole number of millimetres, so that the server reports exactly that DPI.
start_server() {
  local dpi=$1 size=$(($1 * 15)) number="$state/display-$1"
  Xvfb -displayfd 3 -nolisten tcp -screen 0 "${size}x${size}x24" -dpi "$dpi" 3> "$number" 2> /dev/null &
  servers+=($!)
  for _ in $(seq 100); do
    [ -s "$number" ] && break
    sleep 0.1
  done
  [ -s "$number" ] || { echo "Xvfb did not start at $dpi dpi"; exit 1; }
  display=":$(cat "$number")"
}

# shot NAME [VARIABLE=VALUE...] -- [ARGUMENT...]: the window on `display`, in the background.
shot() {
  local name=$1 settings=()
  shift
  while [ "$1" != "--" ]; do settings+=("$1"); shift; done
  shift
  env -u QT_QPA_PLATFORM -u QT_SCALE_FACTOR -u QT_SCREEN_SCALE_FACTORS -u QT_AUTO_SCREEN_SCALE_FACTOR \
    -u QT_ENABLE_HIGHDPI_SCALING -u QT_SCALE_FACTOR_ROUNDING_POLICY -u QT_FONT_DPI -u QT_USE_PHYSICAL_DPI \
    DISPLAY="$display" XDG_DATA_HOME="$state" VELMORANE_SCREENSHOT="$folder/$name.png" "${settings[@]}" \
    timeout 60 "$program" "$@" > "$folder/$name.log" 2>&1 &
  shots+=($!)
}

for percent in 100 125 150 200; do
  start_server $((96 * percent / 100))
  shot "dirt4-$percent" -- "DiRT 4" 127.0.0.52
  shot "iracing-$percent" -- iRacing 127.0.0.2
  case $percent in
    100) shot user-125 QT_SCALE_FACTOR=1.25 -- "DiRT 4" 127.0.0.52 ;;
    200) shot user-100 QT_SCALE_FACTOR=0.5 -- "DiRT 4" 127.0.0.52
         shot user-150 QT_SCREEN_SCALE_FACTORS=1.5 -- "DiRT 4" 127.0.0.52 ;;
  esac
done
failed=0
for pid in "${shots[@]}"; do wait "$pid" || failed=1; done
for f in "$folder"/*.log; do
  [ -s "${f%.log}.png" ] || { cat "$f"; echo "no picture ${f%.log}.png"; failed=1; }
done
exit $failed
