#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The process view on lots of known truth at 10^4 units (or UNITS): a
# stable lot, a step of 3 % in R/G at 60 % of the lot, the spread of R/G
# doubled (against a stable reference lot of other seeds), the spread
# doubling at half the lot, and a second station 5 % off; then peak memory
# against lot size. Prints each run's process summary, its drift and
# comparison files, and "peak KB, seconds". Uses the host preset's build.
#
#   bench/process_bench.sh [UNITS] [JOBS]      (default 10000, 4)
#
# Lots are written once to build/process-bench/ and reused.
set -euo pipefail
cd "$(dirname "$0")/.."
units=${1:-10000}
jobs=${2:-4}
tool=build/host/tools/inspect/zandrel-inspect
make_lot=build/host/bench/lot/zandrel-make-lot
cmake --preset host >/dev/null
cmake --build --preset host -j "${jobs}" --target zandrel-inspect zandrel-make-lot >/dev/null
out=build/process-bench
mkdir -p "${out}"

lot() { # lot NAME N OPTIONS...: a folder with N units, its list and manifest beside it
  local name=$1 n=$2
  shift 2
  local dir="${out}/${name}-${n}"
  if [[ ! -f "${dir}.list" ]]; then
    rm -rf "${dir}" && mkdir -p "${dir}"
    "${make_lot}" "${dir}" "${n}" "$@"
  fi
  echo "${dir}"
}

# run LABEL DIR ARGS...: one run; the process part of its summary and files.
run() {
  local label=$1 dir=$2
  shift 2
  echo "== ${label}: ${dir}"
  rm -rf "${out}/run" && mkdir -p "${out}/run"
  local status=0
  /usr/bin/time -f "%M %e" -o "${out}/time.txt" \
    "${tool}" --report summary -j "${jobs}" --files-from "${dir}.list" --manifest "${dir}.manifest.csv" \
    --capability "${out}/run/capability.csv" --drift "${out}/run/drift.csv" --yield "${out}/run/yield.csv" \
    --comparison "${out}/run/comparison.csv" "$@" >"${out}/run/stdout.txt" 2>"${out}/run/stderr.txt" || status=$?
  sed -n '/^Capability/,/^Files written/p' "${out}/run/stdout.txt" | sed '$d'
  echo "-- drift.csv"
  cat "${out}/run/drift.csv"
  echo "-- comparison.csv, moved only"
  awk -F, 'NR == 1 || $NF == "yes"' "${out}/run/comparison.csv"
  read -r kb seconds <"${out}/time.txt"
  echo "exit ${status}, peak ${kb} KB, ${seconds} s"
  echo
}

stable=$(lot stable "${units}")
reference=$(lot reference "${units}" --first 1000001)
step_at=$((units * 6 / 10 + 1))
step=$(lot step "${units}" --wb-step "${step_at},3")
spread=$(lot spread "${units}" --wb-spread 1,2)
spread_half=$(lot spread-half "${units}" --wb-spread $((units / 2 + 1)),2)
station=$(lot station "${units}" --station2 5)

"${tool}" --report none -j "${jobs}" --files-from "${reference}.list" --jsonl "${out}/reference.jsonl"
echo "step in R/G from unit ${step_at}; spread doubling from unit $((units / 2 + 1)) in spread-half"
echo
run "stable, against the reference lot" "${stable}" --reference "${out}/reference.jsonl"
run "step of 3 % in R/G" "${step}"
run "spread of R/G doubled, against the reference lot" "${spread}" --reference "${out}/reference.jsonl"
run "spread of R/G doubling at half the lot" "${spread_half}"
run "second station 5 % off" "${station}"

# Peak memory against lot size: what the process view keeps per unit.
small=$(lot stable $((units / 10)))
for dir in "${small}" "${stable}"; do
  /usr/bin/time -f "%M %e" -o "${out}/time.txt" "${tool}" --report none -j "${jobs}" --files-from "${dir}.list" \
    >/dev/null 2>&1 || true
  read -r kb seconds <"${out}/time.txt"
  /usr/bin/time -f "%M %e" -o "${out}/time.txt" "${tool}" --report none -j "${jobs}" --files-from "${dir}.list" \
    --manifest "${dir}.manifest.csv" --capability "${out}/run/capability.csv" --drift "${out}/run/drift.csv" \
    --comparison "${out}/run/comparison.csv" >/dev/null 2>&1 || true
  read -r kb_all seconds_all <"${out}/time.txt"
  echo "$(wc -l <"${dir}.list") units: peak ${kb} KB, ${seconds} s with no process output; ${kb_all} KB, ${seconds_all} s with the manifest and the process files"
done
