#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The lot figures of zandrel-inspect: peak memory and wall time of a lot of
# synthetic units against a small one, -j 1 against -j 2, the time per unit,
# and the cost of --detail per unit. Uses the host preset's build.
#
#   bench/lot_bench.sh [UNITS]      (default 100000; writes ~8 KB per unit)
#
# Lots are written once to build/lot-bench/ and reused.
set -euo pipefail
cd "$(dirname "$0")/.."
units=${1:-100000}
# shellcheck source=bench/lot_runs.sh
source bench/lot_runs.sh

# run LABEL N ARGS...: one run, printing peak resident memory and wall time.
run() {
  local label=$1 n=$2
  shift 2
  timed_run "$(lot "${n}")" --report summary "$@"
  if [[ ${status} -ne 0 && ${status} -ne 3 ]]; then
    echo "${label}: exit status ${status}" >&2
    cat "${out}/stderr.txt" >&2
    exit 1
  fi
  awk -v l="${label}" -v n="${n}" -v kb="${kb}" -v s="${seconds}" -v b="${bytes}" \
    'BEGIN { printf "%-34s %8d units  %8.1f MB peak  %8.2f s  %7.3f ms/unit  %9.0f output bytes/unit\n", l, n, kb / 1024, s, 1000 * s / n, b / n }'
}

streamed=(--csv "${out}/run/lot.csv" --jsonl "${out}/run/lot.jsonl")
run "csv+jsonl+summary, -j 1" 100 -j 1 "${streamed[@]}"
run "csv+jsonl+summary, -j 1" "${units}" -j 1 "${streamed[@]}"
run "csv+jsonl+summary, -j 2" "${units}" -j 2 "${streamed[@]}"
run "summary only, -j 1" 2000 -j 1
run "--detail, -j 1" 2000 -j 1 --detail "${out}/run/detail"
