#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Peak resident memory of the lot outputs that write a file or more per
# unit (--png, --html, --json) at a few lot sizes and -j values, and how
# much of it grows with the lot: the growth per unit between the smallest
# and the largest lot of each output and -j. Optionally beside an older
# build of the tool on the same lots. Uses the host preset's build; each
# run's files are removed before the next (a --png of 2*10^4 units is some
# 20 GB).
#
#   bench/output_memory.sh [OLD_TOOL] [-- SIZES...]   (default: 2000 10000 20000 units; -j 4, 8, every CPU)
#   OUTPUTS="--png" JOBS="4 15" bench/output_memory.sh ...   (only those)
#   PRUNE=1 ...   the units' pictures are emptied every 2 s as the run writes
#                 them (their names stay, for the commit to move them), so
#                 that a lot whose pictures do not fit the disk (a --png of
#                 10^5 units is some 110 GB) can be measured; the "output
#                 bytes/unit" column is then meaningless
#   INTO=existing ...  the output folder exists, empty, before each run
#   INTO=rerun ...     each run writes over the files of the same run made
#                      just before it (not measured), as a second run into
#                      last run's folder does
#
# Every lot is the same synthetic units (zandrel-make-lot), read from the
# page cache.
set -euo pipefail
cd "$(dirname "$0")/.."
old_tool=
if [[ $# -gt 0 && $1 != -- ]]; then
  old_tool=$(realpath "$1")
  shift
fi
[[ ${1:-} == -- ]] && shift
sizes=("$@")
[[ ${#sizes[@]} -gt 0 ]] || sizes=(2000 10000 20000)
# shellcheck source=bench/lot_runs.sh
source bench/lot_runs.sh
new_tool=${tool}
read -r -a jobs <<<"${JOBS:-4 8 $(nproc)}"
read -r -a outputs <<<"${OUTPUTS:---png --html --json}"

declare -A peak
into=${INTO:-new}
# Called by timed_run in the fresh folder: the folder the run writes into
# made first, or a run made into it first.
before_timed_run() {
  local dir=$1 target=${*: -1}
  case ${into} in
  existing) [[ ${target} == *.json ]] || mkdir -p "${target}" ;;
  rerun) "${tool}" --files-from "${dir}.list" "${@:2}" >/dev/null 2>&1 || true ;;
  esac
}
# measure BUILD OUTPUT N J: one run, one line; the peak kept for the growth.
measure() {
  local build=$1 output=$2 n=$3 j=$4 target
  case ${output} in
  --png) target=${out}/run/png ;;
  --html) target=${out}/run/report ;;
  --json) target=${out}/run/lot.json ;;
  esac
  tool=$([[ ${build} == old ]] && echo "${old_tool}" || echo "${new_tool}")
  local pruner=
  if [[ -n ${PRUNE:-} ]]; then
    (while [[ ! -e ${out}/pruned ]]; do
      find "${out}/run" -type f -name 'unit-*' -size +0 -exec truncate -s 0 {} + 2>/dev/null || true
      sleep 2
    done) &
    pruner=$!
  fi
  timed_run "$(lot "${n}")" --report none -j "${j}" "${output}" "${target}"
  if [[ -n ${pruner} ]]; then
    touch "${out}/pruned" && wait "${pruner}" && rm -f "${out}/pruned"
  fi
  rm -rf "${out}/run"
  if [[ ${status} -ne 0 && ${status} -ne 3 ]]; then
    printf '%-4s %-7s %6d units  -j %-2d  exit status %d: %s\n' "${build}" "${output}" "${n}" "${j}" "${status}" \
      "$(head -c 200 "${out}/stderr.txt")"
    return
  fi
  peak[${build}${output}${j}_${n}]=${kb}
  awk -v b="${build}" -v o="${output}" -v n="${n}" -v j="${j}" -v kb="${kb}" -v s="${seconds}" -v by="${bytes}" \
    'BEGIN { printf "%-4s %-7s %6d units  -j %-2d  %7.1f MB peak  %7.2f s  %8.0f output bytes/unit\n",
             b, o, n, j, kb / 1024, s, by / n }'
}

builds=(new)
[[ -n "${old_tool}" ]] && builds=(old new)
echo "# peak resident memory (/usr/bin/time %M), output folder: ${into}, load $(cut -d' ' -f1-3 /proc/loadavg)"
for n in "${sizes[@]}"; do
  for output in "${outputs[@]}"; do
    for j in "${jobs[@]}"; do
      for b in "${builds[@]}"; do measure "${b}" "${output}" "${n}" "${j}"; done
    done
  done
done

first=${sizes[0]}
last=${sizes[-1]}
echo "# growth of the peak per unit, ${first} to ${last} units"
for output in "${outputs[@]}"; do
  for j in "${jobs[@]}"; do
    for b in "${builds[@]}"; do
      a=${peak[${b}${output}${j}_${first}]:-}
      z=${peak[${b}${output}${j}_${last}]:-}
      [[ -n ${a} && -n ${z} ]] || continue
      awk -v b="${b}" -v o="${output}" -v j="${j}" -v a="${a}" -v z="${z}" -v n="$((last - first))" \
        'BEGIN { printf "%-4s %-7s -j %-2d  %+8.0f bytes/unit\n", b, o, j, 1024 * (z - a) / n }'
    done
  done
done
