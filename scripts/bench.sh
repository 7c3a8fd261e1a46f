#!/usr/bin/env bash
# Builds and runs the benchmarks, which print figures and test nothing (the test command leaves
# them out): on Linux from a release build in build-bench/, and the Windows ones under Wine from
# build-windows/ (scripts/windows-build.sh).
#
#   bash scripts/bench.sh            every benchmark but the long or privileged ones
#   bash scripts/bench.sh NAME...    the benchmarks named; windows/NAME for one under Wine:
#     bridge_bench sync_bench pacing_bench cli_stop_posix_bench locate_posix_bench link_check_posix_bench
#     session_soak_bench (10 minutes)  network_outage_posix_bench (root: a network namespace)
#     windows/pacing_bench windows/rfactor2_plugin_win_bench windows/session_soak_bench
#     windows/assetto_corsa_sender_bench
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
. scripts/windows-build.sh

names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  names=(bridge_bench sync_bench pacing_bench cli_stop_posix_bench locate_posix_bench link_check_posix_bench
    windows/pacing_bench windows/rfactor2_plugin_win_bench)
fi
linux=() windows=()
for name in "${names[@]}"; do
  case $name in
    windows/*) windows+=("${name#windows/}") ;;
    *) linux+=("$name") ;;
  esac
done

if [ ${#linux[@]} -gt 0 ]; then
  cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORANE_TESTS=ON \
    -DVELMORANE_WINDOWS_TOOLS=OFF "${compiler_cache[@]}" > /dev/null
  cmake --build build-bench -j2 --target "${linux[@]}"
  for name in "${linux[@]}"; do
    echo "== $name"
    (cd build-bench/tests/bench && "./$name")
  done
fi

if [ ${#windows[@]} -gt 0 ]; then
  windows_build "${windows[@]}"
  windows_wine
  for name in "${windows[@]}"; do
    echo "== windows/$name"
    program=$(find "$windows_build_dir/tests" -name "$name.exe" | head -n 1)
    (cd "$(dirname "$program")" && wine "./$name.exe")
  done
  wineserver -w
fi
