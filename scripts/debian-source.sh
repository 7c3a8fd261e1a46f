# Sourced by the Windows build's scripts: the user's cache folder, and Debian's source packages
# fetched through apt with a configuration of our own (the system's /etc/apt is only read).
#
#   velmorane_cache                        the cache folder (printed)
#   debian_source_of BINARY_PACKAGE        "SOURCE VERSION" of the installed binary package
#   fetch_debian_source SOURCE VERSION DIR downloads the source package into DIR and unpacks it
#                                          (Debian's patches applied) into DIR/src; prints DIR/src
#   velmorane_sources_also_from SUITE      the sources of another Debian release may be fetched too

velmorane_cache() {
  echo "${XDG_CACHE_HOME:-$HOME/.cache}/configurateur-velmorane"
}

debian_source_of() {
  local source version
  if ! source=$(dpkg-query -W -f='${source:Package}' "$1" 2>/dev/null) ||
     ! version=$(dpkg-query -W -f='${source:Version}' "$1" 2>/dev/null) || [ -z "$version" ]; then
    echo "debian_source_of: $1 is not installed" >&2
    return 1
  fi
  echo "$source $version"
}

velmorane_sources_also_from() {
  _velmorane_extra_suites="${_velmorane_extra_suites:-} $1"
}

# A private apt folder: "deb-src" twins of the system's Debian entries (the suites of this
# release: bookworm, bookworm-updates, bookworm-security, ...), their own lists and cache.
_velmorane_apt_dir() { echo "$(velmorane_cache)/apt"; }

_velmorane_apt() {
  local dir
  dir=$(_velmorane_apt_dir)
  local opts=(-q -o Dir::Etc::sourcelist=/dev/null -o "Dir::Etc::sourceparts=$dir/sources.list.d"
    -o "Dir::State::Lists=$dir/lists" -o "Dir::Cache=$dir/cache"
    -o Acquire::Retries=3 -o APT::Get::Only-Source=true)
  # As root apt downloads as "_apt", who cannot enter a home folder's cache.
  if [ "$(id -u)" -eq 0 ]; then opts+=(-o APT::Sandbox::User=root); fi
  apt-get "${opts[@]}" "$@"
}

_velmorane_apt_update() {
  local dir codename
  dir=$(_velmorane_apt_dir)
  codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
  mkdir -p "$dir/sources.list.d" "$dir/lists/partial" "$dir/cache/archives/partial"
  local entries
  entries=$(apt-get indextargets --format '$(REPO_URI) $(RELEASE) $(COMPONENT)' \
              'Identifier: Packages' 2>/dev/null |
            awk -v c="$codename" '$2 == c || index($2, c "-") == 1' | sort -u)
  if [ -z "$entries" ]; then
    echo "No Debian $codename entry in the system's apt sources" >&2
    return 1
  fi
  # Other releases asked for (velmorane_sources_also_from), from the release's own archive.
  local extra
  for extra in ${_velmorane_extra_suites:-}; do
    entries+=$'\n'$(awk -v c="$codename" -v s="$extra" '$2 == c {print $1, s, $3}' <<< "$entries")
  done
  local keyring=/usr/share/keyrings/debian-archive-keyring.gpg
  {
    local uri suite component
    while read -r uri suite component; do
      echo "Types: deb-src"
      echo "URIs: $uri"
      echo "Suites: $suite"
      echo "Components: $component"
      if [ -f "$keyring" ]; then echo "Signed-By: $keyring"; fi
      echo
    done <<< "$entries"
  } > "$dir/sources.list.d/velmorane-src.sources"
  local try
  for try in 1 2 3; do
    if _velmorane_apt update > "$dir/update.log" 2>&1 && ! grep -q '^[WE]:' "$dir/update.log"; then
      return 0
    fi
    echo "apt-get update (sources) failed, try $try:" >&2
    grep '^[WE]:' "$dir/update.log" >&2 || true
    # No network at all (an isolated test run): trying again changes nothing.
    if grep -q 'Temporary failure resolving' "$dir/update.log"; then return 1; fi
    sleep $((try * 5))
  done
  return 1
}

fetch_debian_source() {
  local name=$1 version=$2 dest=$3
  mkdir -p "$dest"
  if [ ! -f "$dest/.unpacked" ]; then
    # One user of the private apt folder at a time (several worktrees may build at once).
    mkdir -p "$(_velmorane_apt_dir)"
    exec 8> "$(_velmorane_apt_dir)/.lock"
    flock 8
    # The index is brought up to date first (unchanged lists are not downloaded again).
    _velmorane_apt_update || return 1
    local try ok=""
    for try in 1 2 3 4; do
      if (cd "$dest" && _velmorane_apt source --download-only "$name=$version") > "$dest/download.log" 2>&1; then
        ok=1
        break
      fi
      grep -E '^(E|W):' "$dest/download.log" >&2 || tail -5 "$dest/download.log" >&2
      [ "$try" -lt 4 ] || break
      echo "Download of $name $version failed (try $try), again in $((try * try * 5)) s" >&2
      sleep $((try * try * 5))
    done
    if [ -z "$ok" ]; then
      echo "Could not download Debian's source package $name $version" >&2
      return 1
    fi
    rm -rf "$dest/src"
    # apt checked every file against the signed index; dpkg-source applies Debian's patches.
    (cd "$dest" && dpkg-source --no-check -x ./*.dsc src) > "$dest/unpack.log" 2>&1 || {
      cat "$dest/unpack.log" >&2
      return 1
    }
    touch "$dest/.unpacked"
    exec 8>&-
  fi
  echo "$dest/src"
}
