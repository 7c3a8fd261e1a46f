#!/usr/bin/env bash
# The Windows program folder as users get it: builds the window and velmorane-cli for Windows
# (mingw-w64, with Qt 5 from scripts/windows-qt.sh: 30 to 60 minutes the first time, cached
# after), packs dist/Configurateur_Velmorane-VERSION-win64.zip, then checks the zip as a user
# would: unpacked in a folder of its own, the window starts under Wine on a virtual display with
# "DiRT 4" chosen from the command line (its picture: dist/Configurateur_Velmorane-win64-dirt4.png),
# and velmorane-cli.exe configures a copy of a DiRT 4 settings file. Then the window at 100, 125,
# 150 and 200 % display scale (the prefix's LogPixels): its size and its pictures checked as the
# test command checks them on Linux (the pictures in build-windows-package/display-scales/; at 200 %:
# dist/Configurateur_Velmorane-win64-dirt4-200.png). Last, the setup program
# dist/Configurateur_Velmorane-VERSION-win64-setup.exe, made beside the zip, is checked as users run
# it (check_setup, at the end).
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

# Signing (scripts/sign-windows.sh), with the maker's PKCS#12 certificate in VELMORANE_SIGN_PKCS12
# and its password in VELMORANE_SIGN_PASSWORD (a timestamp server in VELMORANE_SIGN_TIMESTAMP):
# every program and library shipped (those in Assetto Corsa's app archive too), signed by CPack's
# pre-build step; the uninstaller and the setup program, by makensis once it has written them.
sign_include="$build/sign-windows.nsh"
if bash scripts/sign-windows.sh enabled; then
  [ -r "$VELMORANE_SIGN_PKCS12" ] || { echo "no certificate file $VELMORANE_SIGN_PKCS12"; exit 1; }
  export VELMORANE_SIGN_SCRIPT="$PWD/scripts/sign-windows.sh"
  printf '!uninstfinalize '\''bash "%s" file "%%1"'\''\n!finalize '\''bash "%s" file "%%1"'\''\n' \
    "$VELMORANE_SIGN_SCRIPT" "$VELMORANE_SIGN_SCRIPT" > "$sign_include"
  echo "Signing with $VELMORANE_SIGN_PKCS12${VELMORANE_SIGN_TIMESTAMP:+, timestamped by $VELMORANE_SIGN_TIMESTAMP}"
else
  export VELMORANE_SIGN_SCRIPT=
  rm -f "$sign_include"
  echo "No certificate (VELMORANE_SIGN_PKCS12 is not set): the programs, libraries and setup program are NOT signed"
fi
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

# The setup program, as users run it, in a fresh Wine prefix of its own: a silent install; the
# files, the shortcuts and the uninstall entry; the installed programs' icon and version
# information, read back through Windows' calls; the installed velmorane-cli.exe and window at
# work; a newer version installed over it; a silent uninstall that leaves the user's data alone.
check_setup() {
  local setup="dist/Configurateur_Velmorane-$version-win64-setup.exe"
  [ -f "$setup" ] || { echo "no $setup"; exit 1; }
  echo "$setup: $(du -k "$setup" | cut -f1) kB"
  cmake --build "$build" -j2 --target windows_resource_check > /dev/null

  export WINEPREFIX="$check/wine-setup"
  wineboot -i > /dev/null 2>&1
  wineserver -w
  local c="$WINEPREFIX/drive_c"
  local installed="$c/Program Files/Configurateur Velmorane"
  local shortcuts=("$c/ProgramData/Microsoft/Windows/Start Menu/Programs/Configurateur Velmorane.lnk"
                   "$c/users/Public/Desktop/Configurateur Velmorane.lnk")
  local state="$c/Configurateur Velmorane/Datas"
  local log="$check/setup.log"
  setup_fail() { cat "$log" 2> /dev/null; echo "setup program: $*"; wineserver -k; exit 1; }
  # A setup program started by cmd, which passes its exit code on (Wine's loader loses it when
  # the program asks for administrator rights), its options on one line as typed: /D= takes the
  # rest of the line, unquoted.
  run_setup() { (cd "$(dirname "$1")" && wine cmd /c "$(basename "$1") ${*:2}") > "$log" 2>&1; }
  # The uninstall entries named "Configurateur Velmorane", in either registry view: one block of
  # registry lines each. The prefix writes its registry to disk once idle.
  uninstall_entries() {
    wineserver -w
    awk '/^\[/ { if (block ~ /"DisplayName"="Configurateur Velmorane"/) printf "%s", block; block = "" }
         /^\[/ { keep = /\\\\Uninstall\\\\/ }
         keep { block = block $0 "\n" }
         END { if (block ~ /"DisplayName"="Configurateur Velmorane"/) printf "%s", block }' "$WINEPREFIX/system.reg"
  }
  seconds_since() { awk -v from="$1" -v to="$(date +%s%N)" 'BEGIN { printf "%.1f", (to - from) / 1e9 }'; }
  state_files() { (cd "$state" && find . -type f -print0 | sort -z | xargs -0 sha256sum); }

  local started entries
  started=$(date +%s%N)
  run_setup "$setup" /S || setup_fail "the silent install failed"
  local install_time; install_time=$(seconds_since "$started")
  for f in Configurateur_Velmorane.exe velmorane-cli.exe Desinstaller.exe LISEZMOI.txt Qt5Core.dll \
           platforms/qwindows.dll translations/qtbase_fr.qm img/dirt4.png Datas/game_info.json; do
    [ -f "$installed/$f" ] || setup_fail "no $f in the program folder"
  done
  for s in "${shortcuts[@]}"; do [ -f "$s" ] || setup_fail "no shortcut $s"; done
  entries=$(uninstall_entries)
  [ "$(grep -c '^\[' <<< "$entries")" = 1 ] || setup_fail "not one uninstall entry: $entries"
  for value in "\"DisplayVersion\"=\"$version\"" '"Publisher"="Velmorane"' \
               '"DisplayIcon"="C:\\Program Files\\Configurateur Velmorane\\Configurateur_Velmorane.exe,0"' \
               '"UninstallString"="\"C:\\Program Files\\Configurateur Velmorane\\Desinstaller.exe\""' \
               '"EstimatedSize"=dword:'; do
    grep -qF "$value" <<< "$entries" || setup_fail "the uninstall entry has no $value: $entries"
  done
  echo "Silent install under Wine: $install_time s (the prefix started with it); the files, both shortcuts and one uninstall entry are there"

  echo "Resources of the installed programs:"
  wine "$build/windows_resource_check.exe" 'C:\Program Files\Configurateur Velmorane\Configurateur_Velmorane.exe' \
    'C:\Program Files\Configurateur Velmorane\velmorane-cli.exe' 2> /dev/null || setup_fail "wrong resources"

  # The installed programs at work: the terminal program keeps its copy in the state folder.
  local settings="$check/setup-dirt4/hardwaresettings/hardware_settings_config.xml"
  mkdir -p "$(dirname "$settings")"
  cp tests/data/settings/dirt4/hardware_settings_config.xml "$settings"
  wine "$installed/velmorane-cli.exe" configure "DiRT 4" "$(winepath -w "$settings")" 127.0.0.52 > "$log" 2>&1 ||
    setup_fail "the installed velmorane-cli.exe could not configure DiRT 4"
  grep -q 'ip="127.0.0.52"' "$settings" && [ -d "$state/backups/dirt4" ] ||
    setup_fail "the installed velmorane-cli.exe did not edit the copy and keep the original"
  VELMORANE_SCREENSHOT="$(winepath -w "$check/setup-window.png")" timeout 120 \
    xvfb-run -a -s "-screen 0 1280x1024x24" wine "$installed/Configurateur_Velmorane.exe" "DiRT 4" 127.0.0.52 \
    > "$log" 2>&1 || true
  wineserver -w
  [ -s "$check/setup-window.png" ] || setup_fail "the installed window did not start"
  echo "The installed velmorane-cli.exe configured a copy of DiRT 4's file; the installed window started"

  # The user's state file, as rFactor 2's set-up leaves it, with the copies of their game files.
  [ -f "$state/game_info.json" ] || cp Datas/game_info.json "$state/game_info.json"
  local kept; kept=$(state_files)

  # A newer version, made by CPack from the same folder less one file, installed over it where
  # the user had removed the desktop shortcut: in place, one entry, the file gone, no shortcut
  # on the desktop.
  local newer; newer=$(awk -F. -v OFS=. '{ $NF += 1; print }' <<< "$version")
  cp -r "$program" "$check/newer"
  rm "$check/newer/LISEZMOI.txt"
  (cd "$build" && cpack -G NSIS -D CPACK_PACKAGE_VERSION="$newer" -D CPACK_INSTALL_CMAKE_PROJECTS= \
    -D CPACK_INSTALLED_DIRECTORIES="$check/newer;." -D CPACK_OUTPUT_FILE_PREFIX="$check" > /dev/null)
  rm "${shortcuts[1]}"
  wine reg add 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Configurateur Velmorane' \
    /v DesktopShortcut /t REG_DWORD /d 0 /f > /dev/null 2>&1
  run_setup "$check/Configurateur_Velmorane-$newer-win64-setup.exe" /S || setup_fail "the newer version's install failed"
  entries=$(uninstall_entries)
  [ "$(grep -c '^\[' <<< "$entries")" = 1 ] || setup_fail "not one uninstall entry after the upgrade: $entries"
  grep -qF "\"DisplayVersion\"=\"$newer\"" <<< "$entries" || setup_fail "the entry is not the newer version's: $entries"
  [ -f "$installed/Configurateur_Velmorane.exe" ] && [ -f "${shortcuts[0]}" ] || setup_fail "the upgrade lost the program"
  [ ! -e "$installed/LISEZMOI.txt" ] || setup_fail "the older version's file stayed after the upgrade"
  [ ! -e "${shortcuts[1]}" ] || setup_fail "the upgrade put back the desktop shortcut the user had removed"
  [ "$(state_files)" = "$kept" ] || setup_fail "the upgrade changed the state folder"
  echo "Version $newer installed over $version in place: one uninstall entry, the older version's files gone"

  # The silent uninstall: the uninstaller runs from a copy of itself, the started one ends at once.
  started=$(date +%s%N)
  wine "$installed/Desinstaller.exe" /S > "$log" 2>&1 || setup_fail "the uninstaller did not start"
  for _ in $(seq 1200); do [ -e "$installed" ] || break; sleep 0.1; done
  local uninstall_time; uninstall_time=$(seconds_since "$started")
  [ ! -e "$installed" ] || setup_fail "the program folder is still there"
  for s in "${shortcuts[@]}"; do [ ! -e "$s" ] || setup_fail "the shortcut $s is still there"; done
  [ -z "$(uninstall_entries)" ] || setup_fail "the uninstall entry is still there"
  [ "$(state_files)" = "$kept" ] || setup_fail "the uninstall changed the state folder"
  echo "Silent uninstall under Wine: $uninstall_time s (until the program folder is gone); the shortcuts and the" \
       "entry are gone too, the state folder is kept ($(grep -c . <<< "$kept") files)"

  # The state folder's parent is no program folder: refused, nothing written.
  ! run_setup "$setup" /S '/D=C:\Configurateur Velmorane' || setup_fail "installed into the state folder's parent"
  [ "$(ls "$c/Configurateur Velmorane")" = Datas ] && [ "$(state_files)" = "$kept" ] ||
    setup_fail "the refused install wrote into the state folder's parent"
  wineserver -w
  echo "The state folder's parent is refused as the program folder"
}
check_setup
