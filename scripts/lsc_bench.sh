#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Lens-shading speed, the figures of the README:
#   1. x86_64 (bench preset): ours beside OpenCV in one process
#      (bench/lsc_opencv_bench), medians of 10 repetitions and how many times
#      faster ours is;
#   2. armhf under qemu-arm: a base revision's build (default: the revision before the speed-up) against
#      this tree's in one process, wall time old/new, and every output bit of
#      the two compared (bench/lsc_plugin_driver compare, same).
# qemu is no device: of the ARM run only the ratio means anything.
#
#   scripts/lsc_bench.sh [BASE]
#
# OpenCV (libopencv-dev) is installed here only; the plug-in never links it
# and scripts/test.sh does not need it.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/deps.sh
source scripts/lib/plugin_builds.sh

ensure_packages cmake ninja-build g++ libbenchmark-dev libopencv-dev python3 \
  g++-arm-linux-gnueabihf qemu-user

# The default base is the last revision before the rescaler shared its cells
# and weights between planes (the "before" column of the README).
base=${1:-b0132a5}
out=build/lsc-bench

echo "== x86_64: ours and OpenCV (bench preset)"
cmake --preset bench >/dev/null
cmake --build --preset bench -j4 --target lsc_opencv_bench >/dev/null
mkdir -p "${out}"
build/bench/bench/lsc_opencv_bench --benchmark_repetitions=10 --benchmark_report_aggregates_only=true \
  --benchmark_out="${out}/host.json" --benchmark_out_format=json >/dev/null 2>&1
# Medians of real time per call, and OpenCV's over ours.
python3 - "${out}/host.json" <<'PY'
import json, sys
runs = json.load(open(sys.argv[1]))["benchmarks"]
median = {r["run_name"]: r["real_time"] for r in runs if r.get("aggregate_name") == "median"}
print(f"{'median ns per call':28} {'ours':>12} {'OpenCV':>12} {'OpenCV / ours':>14}")
for row in ("BM_RescalePlane", "BM_LensShading"):
    ours = next(t for n, t in median.items() if n.startswith(row + "/ours"))
    cv = next(t for n, t in median.items() if n.startswith(row + "/opencv"))
    print(f"{row:28} {ours:12.0f} {cv:12.0f} {cv / ours:14.2f}")
PY

echo "== armhf under qemu-arm: ${base} against this tree"
build_this_tree armhf "${out}/armhf-this"
build_revision "${base}" armhf "${out}/armhf-base"
plugin=src/libovrada_zandrel_eeprom.so
qemu=(qemu-arm -L /usr/arm-linux-gnueabihf)
"${qemu[@]}" "${out}/armhf-this/bench/lsc_plugin_driver" compare \
  "${out}/armhf-base/${plugin}" "${out}/armhf-this/${plugin}" 7
"${qemu[@]}" "${out}/armhf-this/bench/lsc_plugin_driver" same \
  "${out}/armhf-base/${plugin}" "${out}/armhf-this/${plugin}" 20000
