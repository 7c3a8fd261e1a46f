#!/usr/bin/env bash
# Signs the Windows programs and libraries with Debian's osslsigncode (Authenticode, SHA-256), when
# the maker gives a PKCS#12 certificate (README, "Signing the Windows programs"):
#
#   VELMORANE_SIGN_PKCS12     the certificate with its private key (.p12 or .pfx file)
#   VELMORANE_SIGN_PASSWORD   its password (may be empty)
#   VELMORANE_SIGN_TIMESTAMP  a timestamp server's address (RFC 3161), optional: a signature
#                             timestamped there stays valid once the certificate has expired
#
#   scripts/sign-windows.sh enabled           exit code 0 when a certificate is given, 1 otherwise
#   scripts/sign-windows.sh file FILE...      signs each file in place
#   scripts/sign-windows.sh folder FOLDER     signs every .exe and .dll under FOLDER, and those
#                                             inside its .zip archives (Assetto Corsa's app, whose
#                                             sender the game starts), the archives packed again
set -euo pipefail

enabled() { [ -n "${VELMORANE_SIGN_PKCS12:-}" ]; }

sign_file() {
  local file=$1 signed="$1.signing"
  local options=(-pkcs12 "$VELMORANE_SIGN_PKCS12" -h sha256 -n "Configurateur Velmorane")
  if [ -n "${VELMORANE_SIGN_TIMESTAMP:-}" ]; then options+=(-ts "$VELMORANE_SIGN_TIMESTAMP"); fi
  rm -f "$signed"
  # The password through a pipe, never on a command line that other users may read.
  if ! osslsigncode sign "${options[@]}" -readpass /dev/stdin -in "$file" -out "$signed" \
       <<< "${VELMORANE_SIGN_PASSWORD:-}" > /dev/null; then
    rm -f "$signed"
    echo "sign-windows.sh: $file could not be signed" >&2
    return 1
  fi
  chmod --reference="$file" "$signed"
  mv "$signed" "$file"
}

# The programs and libraries inside a ZIP archive signed, and the archive packed again as the build
# packs it: entries in the order of their names (empty folders kept), one time stamp.
sign_archive() {
  local archive=$1 stage
  stage=$(mktemp -d)
  (cd "$stage" && cmake -E tar xf "$archive")
  if [ -z "$(find "$stage" -type f \( -iname '*.exe' -o -iname '*.dll' \) -print -quit)" ]; then
    rm -rf "$stage"
    return 0
  fi
  sign_folder_files "$stage"
  local entries=()
  mapfile -d '' entries < <(cd "$stage" && find . -mindepth 1 \( -type f -o -type d -empty \) -printf '%P\0' | sort -z)
  rm -f "$archive"
  (cd "$stage" && TZ=UTC cmake -E tar cf "$archive" --format=zip "--mtime=2023-02-01 00:00:00" -- "${entries[@]}")
  rm -rf "$stage"
}

sign_folder_files() {
  local file
  while IFS= read -r -d '' file; do
    sign_file "$file"
  done < <(find "$1" -type f \( -iname '*.exe' -o -iname '*.dll' \) -print0)
}

case "${1:-}" in
  enabled) enabled ;;
  file)
    shift
    for f in "$@"; do sign_file "$f"; done
    ;;
  folder)
    folder=$(cd "$2" && pwd)
    while IFS= read -r -d '' zip; do sign_archive "$zip"; done < <(find "$folder" -type f -iname '*.zip' -print0)
    sign_folder_files "$folder"
    ;;
  *)
    echo "usage: scripts/sign-windows.sh enabled | file FILE... | folder FOLDER" >&2
    exit 2
    ;;
esac
