#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Runs two builds of zandrel-inspect on the same inputs with every output
# and compares what they wrote, byte for byte, but for two things that
# differ between any two runs: the plug-in's path (each build loads its own)
# and the ids cairo gives the surfaces of inline SVG (a process-wide counter,
# so they depend on which thread drew what first).
#
#   scripts/compare_outputs.sh OLD_TOOL NEW_TOOL INPUT...    exit 0 when equal
set -euo pipefail
if [[ $# -lt 3 ]]; then
  echo "usage: $0 OLD_TOOL NEW_TOOL INPUT..." >&2
  exit 2
fi
old=$(realpath "$1") new=$(realpath "$2")
shift 2
inputs=()
for input in "$@"; do inputs+=("$(realpath "$input")"); done
work=$(mktemp -d)
trap 'rm -rf "${work}"' EXIT

run() {
  mkdir -p "${work}/$2"
  (cd "${work}/$2" && "$1" --csv units.csv --jsonl units.jsonl --detail detail --html html --png png \
     --json units.json -j 4 "${inputs[@]}" >stdout.txt 2>stderr.txt; echo $? >rc.txt) || true
  grep -rlZ -e libovrada_zandrel_eeprom.so -e 'surface[0-9]' "${work}/$2" 2>/dev/null |
    xargs -0 -r sed -i -e "s|\"[^\"]*libovrada_zandrel_eeprom.so\"|\"PLUGIN\"|g" -e 's/surface[0-9]\+/surface/g'
}
run "${old}" old
run "${new}" new
if diff -r "${work}/old" "${work}/new" >"${work}/diff.txt"; then
  echo "same outputs: $(find "${work}/new" -type f | wc -l) files"
else
  head -n 40 "${work}/diff.txt"
  exit 1
fi
