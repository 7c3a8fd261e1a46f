#!/usr/bin/env bash
# The Windows program folder as users get it: builds the window and velmorane-cli for Windows
# (mingw-w64, with Qt 5 from scripts/windows-qt.sh: 30 to 60 minutes the first time, cached
# after), packs dist/Configurateur_Velmorane-VERSION-win64.zip, then checks the zip as a user
# would: unpacked in a folder of its own, the window starts under Wine on a virtual display with
# "DiRT 4" chosen from the command line (its picture: dist/Configurateur_Velmorane-win64-dirt4.png),
# and velmorane-cli.exe configures a copy of a DiRT 4 settings file. Last, the window at 100, 125,
# 150 and 200 % display scale (the prefix's LogPixels): its size and its pictures checked as the
# test command checks them on Linux (the pictures in build-windows-package/display-scales/; at 200 %:
# dist/Configurateur_Velmorane-win64-dirt4-200.png).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

deps=$(bash scripts/windows-deps.sh | tail -n 1)
qt=$(bash scripts/windows-qt.sh | tail -n 1)

build=build-windows-package
if [ "$(cat "$build/windows-libraries" 2>/dev/null)" != "$deps;$qt" ]; then
  rm -f "$build/CMakeCache.txt"
fi
cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake \
  -DCMAKE_BUILD_TYPE=Release -DVELMORANE_GUI=ON -DVELMORANE_TESTS=OFF \
  -DCMAKE_FIND_ROOT_PATH="$deps;$qt" > /dev/null
echo "$deps;$qt" > "$build/windows-libraries"
cmake --build "$build" -j2
(cd "$build" && cpack --config CPackConfig.cmake > /dev/null)
version=$(sed -n 's/^CPACK_PACKAGE_VERSION:STRING=//p;s/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt" | head -n 1)
zip="dist/Configurateur_Velmorane-$version-win64.zip"
[ -f "$zip" ] || { echo "no $zip"; exit 1; }
echo "$zip: $(du -k "$zip" | cut -f1) kB"

# Unpacked where nothing else is: the program finds everything beside itself.
check=$(mktemp -d)
trap 'rm -rf "$check"' EXIT
(cd "$check" && cmake -E tar xf "$OLDPWD/$zip")
program="$check/Configurateur_Velmorane-$version-win64"
for f in Configurateur_Velmorane.exe velmorane-cli.exe LISEZMOI.txt Qt5Core.dll Qt5Gui.dll \
         Qt5Widgets.dll platforms/qwindows.dll translations/qtbase_fr.qm img/dirt4.png \
         Datas/game_info.json tools/Velmorane_exp.zip tools/rFactor2SharedMemoryMapPlugin64.dll; do
  [ -f "$program/$f" ] || { echo "the zip has no $f"; exit 1; }
done

# A Wine prefix of the check's own; no Mono or Gecko installers, no crash debugger.
export WINEPREFIX="$check/wine-prefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
wineboot -i > /dev/null 2>&1
wineserver -w

# The terminal program edits a copy of a DiRT 4 file (loopback address only).
settings="$check/DiRT 4/hardwaresettings/hardware_settings_config.xml"
mkdir -p "$(dirname "$settings")"
cp tests/data/settings/dirt4/hardware_settings_config.xml "$settings"
wine "$program/velmorane-cli.exe" configure "DiRT 4" "$(winepath -w "$settings")" 127.0.0.52 \
  > "$check/configure.log" 2>&1 || { cat "$check/configure.log"; echo "velmorane-cli.exe configure failed"; exit 1; }
grep -q 'ip="127.0.0.52"' "$settings" && [ -f "$check/DiRT 4/motionplatform/packet_data.xml" ] ||
  { cat "$check/configure.log"; echo "the copy was not edited"; exit 1; }
echo "velmorane-cli.exe configured a copy of DiRT 4's file"

# The window, with "DiRT 4" chosen, saves its own picture once drawn, and quits.
shot="dist/Configurateur_Velmorane-win64-dirt4.png"
rm -f "$shot"
VELMORANE_SCREENSHOT="$(winepath -w "$check/dirt4.png")" timeout 120 \
  xvfb-run -a -s "-screen 0 1280x1024x24" wine "$program/Configurateur_Velmorane.exe" "DiRT 4" 127.0.0.52 \
  > "$check/window.log" 2>&1 || true
wineserver -w
[ -s "$check/dirt4.png" ] || { cat "$check/window.log"; echo "the window did not start under Wine"; exit 1; }
cp "$check/dirt4.png" "$shot"
echo "The window started under Wine: $shot"

# The window at each display scale, checked against itself at 100 % by the Linux build's checker.
scales="$build/display-scales"
bash scripts/display-scales.sh --wine "$program/Configurateur_Velmorane.exe" "$scales"
cmake -S . -B build-tests -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORANE_TESTS=ON > /dev/null
cmake --build build-tests -j2 --target display_scale_check
# The texts are left out: Wine's fonts at 96 dpi are bitmap fonts, others than at higher DPIs.
build-tests/tests/gui/display_scale_check --pictures-only "$scales" > "$scales/check.log" ||
  { cat "$scales/check.log"; echo "the window does not scale under Wine"; exit 1; }
tail -n 1 "$scales/check.log"
cp "$scales/dirt4-200.png" dist/Configurateur_Velmorane-win64-dirt4-200.png
echo "The window at 100, 125, 150 and 200 % under Wine: $scales/, dist/Configurateur_Velmorane-win64-dirt4-200.png"
