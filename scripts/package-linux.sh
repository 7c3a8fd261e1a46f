#!/usr/bin/env bash
# Builds the Debian package of the program (release build in build-package/, no tests), installs it
# with apt, starts both installed programs from their installed places, then removes the package
# and checks that nothing of it is left. Any failure ends the script with a non-zero status (the
# package, when this script installed it, is removed first).
#
# The package: dist/configurateur-velmorane_<version>_<arch>.deb.
set -euo pipefail
cd "$(dirname "$0")/.."

package=configurateur-velmorane
folder=/opt/$package
build=build-package

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

fail() {
  echo "package-linux: $*" >&2
  exit 1
}

bash scripts/install-deps.sh
# The Windows libraries that tools/ is built with, cross-built into the cache the first time.
bash scripts/windows-deps.sh > /dev/null

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORANE_TESTS=OFF -DVELMORANE_GUI=ON
cmake --build "$build" -j2

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || fail "no project version in $build/CMakeCache.txt"
deb=dist/${package}_${version}_$(dpkg --print-architecture).deb
rm -f "$deb"
(cd "$build" && cpack -G DEB)
[ -f "$deb" ] || fail "cpack made no $deb"

echo "== $deb ($(du -k "$deb" | cut -f1) KiB)"
dpkg-deb --field "$deb"
depends=$(dpkg-deb --field "$deb" Depends)
for needed in qttranslations5-l10n libqt5widgets5; do
  grep -qw "$needed" <<<"$depends" || fail "the package does not depend on $needed: $depends"
done

# From here on, a failure removes the package before the script ends.
installed=0
remove_package() {
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 remove -y --purge "$package"
  installed=0
}
cleanup() {
  if [ "$installed" -eq 1 ]; then
    echo "package-linux: removing $package after the failure" >&2
    remove_package || true
  fi
}
trap cleanup EXIT

installed=1
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 install -y "./$deb"

# What the package installed.
for file in "$folder/Configurateur_Velmorane" "$folder/velmorane-cli"; do
  [ -x "$file" ] || fail "$file is not installed, or not executable"
done
for file in "$folder/img/256.png" "$folder/Datas/game_info.json" \
  "/usr/share/applications/$package.desktop" "/usr/share/icons/hicolor/256x256/apps/$package.png"; do
  [ -f "$file" ] || fail "$file is not installed"
done
[ -f "$folder/tools/Velmorane_exp.zip" ] || fail "$folder/tools/Velmorane_exp.zip is not installed"
[ -f "$folder/tools/rFactor2SharedMemoryMapPlugin64.dll" ] || fail "$folder/tools/rFactor2SharedMemoryMapPlugin64.dll is not installed"
[ "$(command -v velmorane-cli)" = /usr/bin/velmorane-cli ] || fail "velmorane-cli is not /usr/bin/velmorane-cli on the PATH"
[ "$(readlink /usr/bin/velmorane-cli)" = "$folder/velmorane-cli" ] || fail "/usr/bin/velmorane-cli does not lead to $folder/velmorane-cli"

# The programs run as a user who cannot write into /opt (as "nobody" when this script is root),
# with a state folder of their own.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"; cleanup' EXIT
mkdir -m 700 "$scratch/runtime"
as_user=()
if [ "$(id -u)" -eq 0 ]; then
  chown -R nobody:nogroup "$scratch"
  as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi
run() {
  env HOME="$scratch" XDG_DATA_HOME="$scratch/data" XDG_RUNTIME_DIR="$scratch/runtime" "${as_user[@]}" "$@"
}

# velmorane-cli from the PATH: without a command it prints its usage and ends with 2.
status=0
run velmorane-cli > "$scratch/cli.out" 2> "$scratch/cli.err" || status=$?
[ "$status" -eq 2 ] || fail "velmorane-cli without a command ended with $status, not 2"
grep -q '^usage:' "$scratch/cli.err" || fail "velmorane-cli printed no usage: $(cat "$scratch/cli.err")"
# listen for a second on a loopback port ends with 0 (1 only when the port is taken: the next one).
status=1
for port in 47120 47121 47122 47123 47124; do
  status=0
  run velmorane-cli listen --bind 127.0.0.1 --port "$port" --seconds 1 > "$scratch/listen.out" 2>&1 || status=$?
  [ "$status" -eq 1 ] || break
done
[ "$status" -eq 0 ] || fail "velmorane-cli listen ended with $status: $(cat "$scratch/listen.out")"
grep -q "^Listening on 127.0.0.1, ports $port" "$scratch/listen.out" || fail "velmorane-cli listen said: $(cat "$scratch/listen.out")"
echo "velmorane-cli: usage (2) and listen --seconds 1 (0) as expected"

# The window, offscreen: it saves its picture and quits.
shot=$scratch/window.png
status=0
run env QT_QPA_PLATFORM=offscreen VELMORANE_SCREENSHOT="$shot" timeout 60 "$folder/Configurateur_Velmorane" \
  > "$scratch/window.log" 2>&1 || status=$?
[ "$status" -eq 0 ] || fail "the installed window ended with $status: $(cat "$scratch/window.log")"
[ "$(head -c 8 "$shot" 2>/dev/null | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] ||
  fail "the installed window saved no picture: $(cat "$scratch/window.log")"
cp "$shot" "$build/installed-window.png"
echo "window: picture saved ($build/installed-window.png)"
# Choosing rFactor 2 makes the state file in the state folder, from the program folder's default.
status=0
run env QT_QPA_PLATFORM=offscreen VELMORANE_SCREENSHOT="$scratch/rfactor2.png" timeout 60 \
  "$folder/Configurateur_Velmorane" rFactor2 > "$scratch/window.log" 2>&1 || status=$?
[ "$status" -eq 0 ] || fail "the installed window with rFactor2 ended with $status: $(cat "$scratch/window.log")"
cmp "$folder/Datas/game_info.json" "$scratch/data/Configurateur Velmorane/Datas/game_info.json" ||
  fail "the window made no state file in the state folder: $(cat "$scratch/window.log")"
echo "window: state file made in the state folder"

# Nothing was written into the program folder: every file there is the package's own, unchanged.
dpkg --verify "$package" || fail "the installed files of $package changed"
unknown=$(comm -23 <(find "$folder" | sort) <(dpkg -L "$package" | sort))
[ -z "$unknown" ] || fail "files in $folder that are not the package's: $unknown"

if command -v desktop-file-validate > /dev/null; then
  desktop-file-validate "/usr/share/applications/$package.desktop" || fail "the desktop entry is not valid"
  echo "desktop entry: valid"
else
  echo "desktop-file-validate is missing: the desktop entry is not checked"
fi
grep -qx "Exec=$folder/Configurateur_Velmorane" "/usr/share/applications/$package.desktop" ||
  fail "the desktop entry does not start $folder/Configurateur_Velmorane"

remove_package
for left in "$folder" /usr/bin/velmorane-cli "/usr/share/applications/$package.desktop" \
  "/usr/share/icons/hicolor/256x256/apps/$package.png"; do
  if [ -e "$left" ] || [ -L "$left" ]; then fail "$left is still there after the removal"; fi
done
echo "== $package installed, run and removed: $deb"
