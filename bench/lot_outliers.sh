#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The lot outliers of zandrel-inspect on a clean lot of a line's spread
# (zandrel-make-lot --spread: vignetting and white balance sigma 1.5 %):
# how many units the default k lists, against k = 5 MADs, and where units
# whose white balance is 8 % off the lot's centre (the golden module's
# value) rank. Uses the host preset's build.
#
#   bench/lot_outliers.sh [UNITS]      (default 10000)
set -euo pipefail
cd "$(dirname "$0")/.."
units=${1:-10000}
tool=build/host/tools/inspect/zandrel-inspect
make_lot=build/host/bench/lot/zandrel-make-lot
cmake --preset host >/dev/null
cmake --build --preset host -j 4 --target zandrel-inspect zandrel-make-lot >/dev/null
out=build/lot-outliers
rm -rf "${out}" && mkdir -p "${out}"
"${make_lot}" "${out}/lot" "${units}" --spread

# outliers LABEL LIST [ARGS...]: the units listed and the farthest of them.
outliers() {
  local label=$1 list=$2
  shift 2
  "${tool}" --report none -j 8 --outliers "${out}/outliers.csv" --files-from "${list}" "$@" || true
  local listed
  listed=$(tail -n +2 "${out}/outliers.csv" | cut -d, -f1 | sort -u | wc -l)
  echo "${label}: ${listed} of ${units} units listed"
  tail -n +2 "${out}/outliers.csv" | head -n 8 | sed 's/^/    /'
}

echo "== clean lot of ${units} units, zandrel-make-lot --spread"
outliers "default limits (mad_k 6.67, 4.5 sigma)" "${out}/lot.list"
printf '[outliers]\nmad_k = 5.0\n' >"${out}/k5.toml"
outliers "mad_k 5 (3.4 sigma)" "${out}/lot.list" --limits "${out}/k5.toml"

# One unit's white-balance value set to the golden module's times FACTOR.
le32() { od -An -tu4 -j "$2" -N4 "$1" | tr -d ' '; }
put_le32() {
  local v=$3
  printf "\\x$(printf %02x $((v & 255)))\\x$(printf %02x $((v >> 8 & 255)))\\x$(printf %02x $((v >> 16 & 255)))\\x$(printf %02x $((v >> 24 & 255)))" |
    dd of="$1" bs=1 seek="$2" conv=notrunc status=none
}
echo
echo "== one unit 8 % off the lot's centre in white balance, in the same lot"
for unit in 100 102; do # QORIN, VELTA
  for figure in R B; do
    for factor in 108 92; do
      name=$(printf 'unit-%06d.bin' "${unit}")
      cp "${out}/lot/${name}" "${out}/planted.bin"
      if [[ ${figure} == R ]]; then golden=644 at=2440; else golden=652 at=2448; fi
      put_le32 "${out}/planted.bin" "${at}" $(($(le32 "${out}/planted.bin" "${golden}") * factor / 100))
      sed "s#.*/${name}\$#${PWD}/${out}/planted.bin#" "${out}/lot.list" >"${out}/planted.list"
      "${tool}" --report none -j 8 --outliers "${out}/outliers.csv" --files-from "${out}/planted.list" || true
      row=$(grep -m1 'planted.bin' "${out}/outliers.csv" || echo "not listed")
      echo "${name} ${figure}/G x$(awk "BEGIN{print ${factor}/100}"): rank ${row%%,*}: ${row##*planted.bin,}"
    done
  done
done
