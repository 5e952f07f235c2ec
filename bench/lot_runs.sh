# Shared by the lot benchmarks (sourced): the synthetic lots, made once in
# build/lot-bench/ and reused, and one timed run of the tool over a lot.
# The sourcing script sets `tool` and `make_lot`.
out=build/lot-bench
mkdir -p "${out}"

lot() { # lot N [--plant N,N,N]: a folder with N units, and its list beside it
  local n=$1
  shift
  local dir="${out}/lot-${n}${1:+-planted}"
  if [[ ! -f "${dir}.list" ]]; then
    rm -rf "${dir}" && mkdir -p "${dir}"
    "${make_lot}" "${dir}" "${n}" "$@"
  fi
  echo "${dir}"
}

# timed_run LOT ARGS...: the tool over the lot's list with ARGS, in a fresh
# ${out}/run; sets status, kb (peak resident), seconds (wall) and bytes
# (written into ${out}/run).
timed_run() {
  local dir=$1
  shift
  rm -rf "${out}/run" && mkdir -p "${out}/run"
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
