#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The lot outputs at scale: peak resident memory and wall time of --json,
# --html and --png for lots of 10^3, 10^4 and 10^5 synthetic units (three
# of them planted faults), the size of the report per unit that has a
# page, and the index's load, sort and filter in headless Chromium
# (bench/report/index_timing.js). Uses the host preset's build.
#
#   bench/report_scale.sh [JOBS] [SIZES...]   (default: -j 8; 1000 10000 100000)
#
# --json is skipped where the document would not fit the free disk (about
# 490 kB a unit); --png where its files would pass the open-file limit
# (five a unit, until the writer closes each file once written).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${1:-8}
shift || true
sizes=("$@")
[[ ${#sizes[@]} -gt 0 ]] || sizes=(1000 10000 100000)
# shellcheck source=bench/lot_runs.sh
source bench/lot_runs.sh
planted=(--plant 17,420,777)

# run LABEL N ARGS...: one run, printing peak resident memory and wall time.
run() {
  local label=$1 n=$2
  shift 2
  timed_run "$(lot "${n}" "${planted[@]}")" --report none -j "${jobs}" "$@"
  if [[ ${status} -ne 0 && ${status} -ne 3 ]]; then
    printf '%-10s %8d units  exit status %d: %s\n' "${label}" "${n}" "${status}" "$(head -c 200 "${out}/stderr.txt")"
    return
  fi
  awk -v l="${label}" -v n="${n}" -v kb="${kb}" -v s="${seconds}" -v b="${bytes}" -v j="${jobs}" \
    'BEGIN { printf "%-10s %8d units  -j %-2d %8.1f MB peak  %8.2f s  %9.0f output bytes/unit\n", l, n, j, kb / 1024, s, b / n }'
}

echo "== peak memory and wall time"
for n in "${sizes[@]}"; do
  free_kb=$(df -k --output=avail "${out}" | tail -1)
  if ((n * 490 < free_kb / 2)); then
    run "--json" "${n}" --json "${out}/run/lot.json"
  else
    echo "--json     ${n} units: skipped, the document (~$((n * 490 / 1024)) MB) would not fit the free disk"
  fi
  run "--html" "${n}" --html "${out}/run/report"
  if ((n * 5 + 100 < $(ulimit -n))); then
    run "--png" "${n}" --png "${out}/run/png"
  else
    echo "--png      ${n} units: skipped, $((n * 5)) files pass ulimit -n $(ulimit -n)"
  fi
done

echo "== report size per unit that has a page (lot of 1000: every unit has one)"
dir=$(lot 1000 "${planted[@]}")
rm -rf "${out}/run" && mkdir -p "${out}/run"
"${tool}" --report none -j "${jobs}" --files-from "${dir}.list" --html "${out}/run/report" >/dev/null 2>&1 || true
pages=$(find "${out}/run/report/units" -name '*.html' | wc -l)
bytes=$(du -sb "${out}/run/report/units" | cut -f1)
echo "${pages} pages, $((bytes / pages)) bytes a unit (page and pictures)"

if command -v node >/dev/null && [[ -d tests/tools/html/node_modules/playwright-core ]]; then
  echo "== the index in headless Chromium (median of 5)"
  for n in "${sizes[@]}"; do
    dir=$(lot "${n}" "${planted[@]}")
    rm -rf "${out}/run" && mkdir -p "${out}/run"
    "${tool}" --report none -j "${jobs}" --files-from "${dir}.list" --html "${out}/run/report" >/dev/null 2>&1 || true
    size=$(stat -c %s "${out}/run/report/index.html")
    node bench/report/index_timing.js "${out}/run/report/index.html" 5 "${out}/index-${n}.png" |
      node -e 'let s="";process.stdin.on("data",d=>s+=d).on("end",()=>{const r=JSON.parse(s);
        console.log(process.argv[1]+" units, index "+process.argv[2]+" bytes: load "+r.load_median_ms+" ms, sort by number "+
          r.sort_number_median_ms.toFixed(0)+" ms, by name "+r.sort_name_median_ms.toFixed(0)+" ms, filter fail "+
          r.filter_fail_median_ms.toFixed(0)+" ms, all "+r.filter_all_median_ms.toFixed(0)+" ms, search "+
          r.search_median_ms.toFixed(0)+" ms; "+r.rows_on_screen+" rows on screen; JS heap "+
          (r.heap_mb||0).toFixed(0)+" MB")})' "${n}" "${size}"
  done
fi
