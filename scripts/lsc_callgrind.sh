#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Instructions per call of the lens-shading operation (slot 5, 4208 x 3120)
# and of one plane rescale, counted by valgrind's callgrind inside those
# functions (their heap calls included) on the host preset's build
# (RelWithDebInfo, -O2, as a device build compiles), for this tree and for
# a base revision built the same way. The drive program is this tree's
# bench/lsc_plugin_driver, which loads each plug-in file with dlopen.
#
#   scripts/lsc_callgrind.sh           this tree against the revision before the speed-up
#   scripts/lsc_callgrind.sh BASE      against another revision
#
# Builds live in build/callgrind/ (this tree, the base's exported sources
# in base-src and their build in base).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/deps.sh
source scripts/lib/plugin_builds.sh

ensure_packages cmake ninja-build g++ libbenchmark-dev valgrind

# The default base is the last revision before the rescaler shared its cells
# and weights between planes (the "before" column of the README).
base=${1:-b0132a5}
out=build/callgrind
calls=200
plugin=libovrada_zandrel_eeprom.so

echo "== this tree and ${base}: host preset settings"
build_this_tree host "${out}/this"
build_revision "${base}" host "${out}/base"

driver="${out}/this/bench/lsc_plugin_driver"

# Total instructions collected inside FUNCTION over ${calls} calls, divided
# by the number of calls.
count_per_call() {
  local lib=$1 what=$2 function=$3 file
  file=$(mktemp "${out}/callgrind.XXXXXX")
  valgrind --tool=callgrind --toggle-collect="${function}" --callgrind-out-file="${file}" \
    "${driver}" calls "${lib}" "${what}" "${calls}" 2>/dev/null
  awk -v calls="${calls}" '/^(summary|totals):/ { printf "%d\n", $2 / calls; exit }' "${file}"
  rm -f "${file}"
}

printf '%-44s %12s %12s\n' "instructions per call (callgrind)" "${base}" "this tree"
for row in "slot5 zandrel_lensshading_calibration lens-shading calibration (slot 5)" \
           "rescale mesh_rolloff_V4_ScaleMesh_latest one plane rescale"; do
  read -r what function label <<<"${row}"
  before=$(count_per_call "${out}/base/src/${plugin}" "${what}" "${function}")
  after=$(count_per_call "${out}/this/src/${plugin}" "${what}" "${function}")
  printf '%-44s %12s %12s\n' "${label}, 4208 x 3120" "${before}" "${after}"
done
