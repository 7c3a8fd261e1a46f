#!/usr/bin/env bash
# Installs what building, running and testing Configurateur Velmorane needs on Debian 12.
# Idempotent: a package that is already installed is left alone, and apt is not called at all
# when nothing is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git ccache clang-format
  qtbase5-dev qtbase5-dev-tools qttranslations5-l10n
  nlohmann-json3-dev libpugixml-dev libzip-dev libinih-dev libasio-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev
  mingw-w64 g++-mingw-w64-x86-64-posix libz-mingw-w64-dev dpkg-dev wine wine64
  xvfb xauth desktop-file-utils python3 iproute2 nsis osslsigncode openssl
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null | grep -qx installed; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
