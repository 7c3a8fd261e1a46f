#!/usr/bin/env bash
# scripts/sign-windows.sh on the programs and libraries of a Windows build, with a certificate the
# test makes for itself: every .exe and .dll of the program folder, those inside its archives
# included, then carries a signature that osslsigncode verifies against that certificate; without a
# certificate, nothing is signed.
#
#   tests/packaging/signing_test.sh PROGRAM_FOLDER
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
program=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "signing test: $*"; exit 1; }

# A self-signed code-signing certificate, its key and password in a PKCS#12 file.
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/key.pem" -out "$work/cert.pem" -days 2 \
  -subj "/CN=Configurateur Velmorane test" -addext "extendedKeyUsage=codeSigning" \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,digitalSignature,keyCertSign" 2> /dev/null
openssl pkcs12 -export -inkey "$work/key.pem" -in "$work/cert.pem" -out "$work/cert.p12" -passout pass:essai

# The shipped pieces, copied: the programs and libraries beside the program, those of tools/ (the
# plug-in, the archive of Assetto Corsa's app) and of Qt's plug-in folders, when the build has them.
mkdir "$work/program"
(cd "$program" && { find . -maxdepth 1 -type f \( -iname '*.exe' -o -iname '*.dll' \) ! -name '*_check.exe' -print0
  find . -mindepth 2 -maxdepth 2 -type f \( -path './tools/*' -o -path './platforms/*' -o -path './styles/*' \) \
    -print0; } | xargs -0 cp --parents -t "$work/program")

# Every program and library, those inside the archives too.
pieces() {
  rm -rf "$work/unpacked"
  mkdir "$work/unpacked"
  local zip
  while IFS= read -r -d '' zip; do
    mkdir -p "$work/unpacked/$(basename "$zip")"
    (cd "$work/unpacked/$(basename "$zip")" && cmake -E tar xf "$zip")
  done < <(find "$work/program" -iname '*.zip' -print0)
  find "$work/program" "$work/unpacked" -type f \( -iname '*.exe' -o -iname '*.dll' \) | sort
}
verifies() { osslsigncode verify -CAfile "$work/cert.pem" -in "$1" > /dev/null 2>&1; }

mapfile -t files < <(pieces)
# At least velmorane-cli, the plug-in and the sender in the app's archive.
[ "${#files[@]}" -ge 3 ] || fail "too few pieces to sign: ${files[*]}"
for f in "${files[@]}"; do ! verifies "$f" || fail "$f is signed before signing"; done
! VELMORANE_SIGN_PKCS12= bash "$here/scripts/sign-windows.sh" enabled || fail "signing without a certificate"

VELMORANE_SIGN_PKCS12="$work/cert.p12" VELMORANE_SIGN_PASSWORD=essai \
  bash "$here/scripts/sign-windows.sh" folder "$work/program"
mapfile -t signed < <(pieces)
[ "${signed[*]}" = "${files[*]}" ] || fail "the pieces changed: ${signed[*]}"
for f in "${signed[@]}"; do verifies "$f" || fail "$f carries no signature that verifies"; done
echo "signed and verified: ${#signed[@]} programs and libraries"

# A wrong password signs nothing and says so.
cp "$program/$(cd "$program" && ls ./*.exe | head -n 1)" "$work/wrong.exe"
! VELMORANE_SIGN_PKCS12="$work/cert.p12" VELMORANE_SIGN_PASSWORD=autre \
  bash "$here/scripts/sign-windows.sh" file "$work/wrong.exe" 2> /dev/null || fail "signed with a wrong password"
! verifies "$work/wrong.exe" || fail "a wrong password left a signature"
