#!/usr/bin/env bash
# Pictures of the window at 100, 125, 150 and 200 % display scale, into FOLDER as
# NAME-PERCENT.png, for the checks of display_scale_check (the test command; under Wine,
# scripts/package-windows.sh) and for scripts/screenshots.sh:
#
#     bash scripts/display-scales.sh PROGRAM FOLDER
#     bash scripts/display-scales.sh --wine PROGRAM.exe FOLDER    (in the Wine prefix WINEPREFIX)
#
# Each scale is what a desktop set to it gives the program: on Linux a virtual X server of that
# many dots per inch (96, 120, 144, 192), under Wine the prefix's LogPixels. "dirt4" shows the
# file rows, "iracing" the synchronisation rows and the lamp (its address is refused, so no
# synchronisation starts). "user" shows that the user's own factors still decide:
# QT_SCALE_FACTOR=0.5 at 200 % (100 %), QT_SCALE_FACTOR=1.25 at 100 % (125 %),
# QT_SCREEN_SCALE_FACTORS=1.5 at 200 % (150 %), on Linux only. Each picture is the window's own
# (VELMORANE_SCREENSHOT), with its layout.
set -euo pipefail
wine=
if [ "$1" = "--wine" ]; then
  wine=wine
  shift
fi
program=$(realpath "$1")
folder=$(realpath -m "$2")
mkdir -p "$folder"
rm -f "$folder"/*.png "$folder"/*.log
scratch=$(mktemp -d)
servers=()
trap 'for pid in "${servers[@]}"; do kill "$pid" 2>/dev/null || true; done; rm -rf "$scratch"' EXIT

# An X server of $1 dots per inch, as `display`. Its screen is 15 inches square: a whole number of
# millimetres, so that the server reports exactly that DPI; 200 % windows fit in it.
start_server() {
  local number="$scratch/display-$1"
  Xvfb -displayfd 3 -nolisten tcp -screen 0 "$(($1 * 15))x$(($1 * 15))x24" -dpi "$1" 3> "$number" 2> /dev/null &
  servers+=($!)
  for _ in $(seq 100); do
    [ -s "$number" ] && break
    sleep 0.1
  done
  [ -s "$number" ] || { echo "Xvfb did not start at $1 dpi"; exit 1; }
  display=":$(cat "$number")"
}

shots=()
# shot NAME [VARIABLE=VALUE...] -- [ARGUMENT...]: the window on `display`, in the background.
shot() {
  local name=$1 settings=() picture
  shift
  while [ "$1" != "--" ]; do settings+=("$1"); shift; done
  shift
  picture="$folder/$name.png"
  [ -z "$wine" ] || picture=$(winepath -w "$picture")
  env -u QT_QPA_PLATFORM -u QT_SCALE_FACTOR -u QT_SCREEN_SCALE_FACTORS -u QT_AUTO_SCREEN_SCALE_FACTOR \
    -u QT_ENABLE_HIGHDPI_SCALING -u QT_SCALE_FACTOR_ROUNDING_POLICY -u QT_FONT_DPI -u QT_USE_PHYSICAL_DPI \
    DISPLAY="$display" XDG_DATA_HOME="$scratch" VELMORANE_SCREENSHOT="$picture" "${settings[@]}" \
    timeout 120 $wine "$program" "$@" > "$folder/$name.log" 2>&1 &
  shots+=($!)
}

failed=0
wait_for_shots() {
  for pid in "${shots[@]}"; do wait "$pid" || failed=1; done
  shots=()
}

# On Linux the four scales at once, an X server each. Under Wine one after the other, on one X
# server: Wine takes its DPI from the prefix.
[ -z "$wine" ] || start_server 96
for percent in 100 125 150 200; do
  dpi=$((96 * percent / 100))
  if [ -n "$wine" ]; then
    wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f > /dev/null 2>&1
  else
    start_server "$dpi"
  fi
  shot "dirt4-$percent" -- "DiRT 4" 127.0.0.52
  shot "iracing-$percent" -- iRacing 127.0.0.2
  # (Under Wine Qt's variables are not given to the program: the Linux run shows them.)
  [ -n "$wine" ] || case $percent in
    100) shot user-125 QT_SCALE_FACTOR=1.25 -- "DiRT 4" 127.0.0.52 ;;
    200) shot user-100 QT_SCALE_FACTOR=0.5 -- "DiRT 4" 127.0.0.52
         shot user-150 QT_SCREEN_SCALE_FACTORS=1.5 -- "DiRT 4" 127.0.0.52 ;;
  esac
  [ -z "$wine" ] || wait_for_shots
done
wait_for_shots
if [ -n "$wine" ]; then
  wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 96 /f > /dev/null 2>&1
  wineserver -w
fi

for log in "$folder"/*.log; do
  [ -s "${log%.log}.png" ] || { cat "$log"; echo "no picture ${log%.log}.png"; failed=1; }
done
exit $failed
