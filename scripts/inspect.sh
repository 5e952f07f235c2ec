#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds the plug-in and zandrel-inspect (host preset, build/host), runs the
# tool on the shipped sample EEPROM images and prints its report; the JSON
# document and the heatmaps go to build/inspect-out/.
#
#   scripts/inspect.sh                  the two samples
#   scripts/inspect.sh IMAGE...         other images (raw or hex text dumps)
#
# Missing Debian packages are installed when run as root; otherwise the
# exact install line is printed.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/deps.sh

ensure_packages cmake ninja-build g++ googletest libcli11-dev nlohmann-json3-dev libpng-dev libcairo2-dev fonts-dejavu-core libtomlplusplus-dev libssl-dev libcsv-dev android-liblog-dev

echo "== configure and build (preset host, build/host)"
cmake --preset host >/dev/null
cmake --build --preset host --target zandrel-inspect -j "$(nproc)"

out=build/inspect-out
images=("$@")
if [[ ${#images[@]} -eq 0 ]]; then
  images=(samples/qorin.bin samples/velta.bin)
fi
rm -rf "${out}"
echo "== build/host/tools/inspect/zandrel-inspect --json ${out}/units.json --png ${out} ${images[*]}"
echo
build/host/tools/inspect/zandrel-inspect --json "${out}/units.json" --png "${out}" "${images[@]}"
echo
echo "== report above; JSON in ${out}/units.json, heatmaps in ${out}/*.png"
