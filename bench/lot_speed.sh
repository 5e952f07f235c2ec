#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The lot's speed: the time per unit with -j 1 (pinned to one CPU), -j 4,
# 8 and every CPU against -j 1, the default -j, and the default against
# -j 4 under a load of busy loops, each under perf stat
# for the CPU time, futex calls and context switches; optionally beside an
# older build of the tool on the same lots. Uses the host preset's build;
# perf comes with Debian's linux-perf.
#
#   bench/lot_speed.sh [OLD_TOOL]        (lots of 2*10^4 and 10^5 units in build/lot-bench/)
#
# The host model's share is BM_HostModelCameraStart in zandrel_bench (the
# bench preset).
set -euo pipefail
cd "$(dirname "$0")/.."
old_tool=${1:+$(realpath "$1")}
tool=build/host/tools/inspect/zandrel-inspect
plugin=build/host/src/libovrada_zandrel_eeprom.so
make_lot=build/host/bench/lot/zandrel-make-lot
cmake --preset host >/dev/null
cmake --build --preset host -j 4 --target zandrel-inspect zandrel-make-lot ovrada_zandrel_eeprom >/dev/null
out=build/lot-bench
mkdir -p "${out}"
cpus=$(nproc)
pin_cpu=$((cpus - 1))

# shellcheck source=bench/lot_folder.sh
source bench/lot_folder.sh

# run LABEL TOOL N [taskset CPUS] ARGS...: one run, one line.
run() {
  local label=$1 bin=$2 n=$3
  shift 3
  local pin=()
  if [[ ${1:-} == taskset ]]; then pin=(taskset -c "$2"); shift 2; fi
  local list inputs
  list=$(lot "${n}").list
  # The list, or with form=folder the folder itself, walked by the tool.
  inputs=(--files-from "${list}")
  [[ ${form:-list} == folder ]] && inputs=("$(lot "${n}")")
  xargs -a "${list}" cat >/dev/null # from the page cache, so that runs compare computing
  rm -f "${out}/lot.csv" "${out}/lot.jsonl" # no old file to free at the commit
  /usr/bin/time -f "%e %M" -o "${out}/time.txt" perf stat -x, -o "${out}/perf.txt" \
    -e task-clock,syscalls:sys_enter_futex,context-switches "${pin[@]}" "${bin}" --plugin "${plugin}" \
    --report summary "${inputs[@]}" --csv "${out}/lot.csv" --jsonl "${out}/lot.jsonl" "$@" >/dev/null 2>&1 || true
  local wall rss
  read -r wall rss <"${out}/time.txt"
  awk -F, -v l="${label}${form:+/${form}}" -v n="${n}" -v w="${wall}" -v r="${rss}" -v args="${pin[*]} $*" \
    -v load="$(cut -d' ' -f1 /proc/loadavg)" '
    /task-clock/ { cpu = $1 } /futex/ { futex = $1 } /context-switches/ { cs = $1 }
    END { printf "%-7s %-22s %6d units  wall %7.2f s  %6.3f ms/unit  cpu %8.0f ms  futex %8d  cs %8d  rss %6.1f MB  load %s\n",
          l, args, n, w, 1000 * w / n, cpu, futex, cs, r / 1024, load }' "${out}/perf.txt"
}

tools=(new)
[[ -n "${old_tool}" ]] && tools=(old new)
bin_of() { if [[ $1 == old ]]; then echo "${old_tool}"; else echo "${tool}"; fi; }

echo "# per unit, -j 1, pinned to CPU ${pin_cpu}, 20 000 units"
for round in 1 2 3; do
  for t in "${tools[@]}"; do run "${t}" "$(bin_of "${t}")" 20000 taskset "${pin_cpu}" -j 1; done
done
echo "# -j on 10^5 units (-j 1 pinned); the last line of each: the default -j"
for t in "${tools[@]}"; do
  run "${t}" "$(bin_of "${t}")" 100000 taskset "${pin_cpu}" -j 1
  for j in 4 8 "${cpus}"; do run "${t}" "$(bin_of "${t}")" 100000 -j "${j}"; done
  run "${t}" "$(bin_of "${t}")" 100000
done
echo "# the folder walked by the tool instead of the list, 10^5 units, -j 1 pinned and every CPU"
for t in "${tools[@]}"; do
  form=folder run "${t}" "$(bin_of "${t}")" 100000 taskset "${pin_cpu}" -j 1
  form=folder run "${t}" "$(bin_of "${t}")" 100000 -j "${cpus}"
done
echo "# under a load of L busy loops beside the run (the CPUs shared with other work), 10^5 units:"
echo "# the default -j against -j 4, twice each"
for load in 8 "${cpus}" $((2 * cpus)); do
  busy=()
  for ((i = 0; i < load; ++i)); do
    bash -c 'while :; do :; done' &
    busy+=($!)
  done
  sleep 1
  for round in 1 2; do
    run "new" "${tool}" 100000
    run "new" "${tool}" 100000 -j 4
  done
  kill "${busy[@]}"
  wait "${busy[@]}" 2>/dev/null || true
done
echo "# the default under taskset -c 0-3, 10^5 units"
for t in "${tools[@]}"; do
  run "${t}" "$(bin_of "${t}")" 100000 taskset 0-3
  run "${t}" "$(bin_of "${t}")" 100000 taskset 0-3 -j 4
done
