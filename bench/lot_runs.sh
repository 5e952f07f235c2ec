# SPDX-License-Identifier: Apache-2.0
# Sourced by the lot benchmarks from the source tree's top: the host build
# of the tool and of zandrel-make-lot brought up to date; `tool`,
# `make_lot` and `out` (build/lot-bench) set; lot() (lot_folder.sh) and one
# timed run of the tool over a lot.
tool=build/host/tools/inspect/zandrel-inspect
make_lot=build/host/bench/lot/zandrel-make-lot
cmake --preset host >/dev/null
cmake --build --preset host -j 4 --target zandrel-inspect zandrel-make-lot >/dev/null
out=build/lot-bench
mkdir -p "${out}"

# shellcheck source=bench/lot_folder.sh
source bench/lot_folder.sh

# timed_run LOT ARGS...: the tool over the lot's list with ARGS, in a fresh
# ${out}/run; sets status, kb (peak resident), seconds (wall) and bytes
# (written into ${out}/run).
timed_run() {
  local dir=$1
  shift
  rm -rf "${out}/run" && mkdir -p "${out}/run"
  # A benchmark's own preparation of the folder, not timed.
  if declare -F before_timed_run >/dev/null; then before_timed_run "${dir}" "$@"; fi
  # Read the lot once first, so that every run finds it in the page cache
  # and the runs compare computing, not the disk.
  xargs -a "${dir}.list" cat >/dev/null
  status=0
  /usr/bin/time -f "%M %e" -o "${out}/time.txt" \
    "${tool}" --files-from "${dir}.list" "$@" >"${out}/stdout.txt" 2>"${out}/stderr.txt" || status=$?
  # The last line: time puts "Command exited with non-zero status 3" first.
  read -r kb seconds < <(tail -1 "${out}/time.txt")
  bytes=$(du -sb "${out}/run" | cut -f1)
}
