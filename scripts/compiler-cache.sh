# Sourced by the scripts that build: every build of theirs goes through ccache, whose cache is
# kept beside the Windows libraries in the project's cache folder (scripts/debian-source.sh).
# Paths are hashed relative to the checkout, so that another clone of the project, anywhere,
# finds what this one compiled.
#
#   cmake ... "${compiler_cache[@]}"    the launcher options for a CMake configure
# shellcheck disable=SC2034
if [ -z "${CCACHE_DIR:-}" ]; then
  export CCACHE_DIR="${XDG_CACHE_HOME:-$HOME/.cache}/configurateur-velmorane/ccache"
fi
export CCACHE_BASEDIR
CCACHE_BASEDIR=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# Debug information names the folder it was compiled in: another clone's object files still
# serve, their debug information naming the first clone's folder.
export CCACHE_NOHASHDIR=1
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-5G}
compiler_cache=()
if command -v ccache > /dev/null; then
  compiler_cache=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
