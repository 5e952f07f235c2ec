# SPDX-License-Identifier: Apache-2.0
# Sourced by the lot benchmarks, after they set `out` (build/lot-bench)
# and `make_lot` (zandrel-make-lot). lot N [--plant N,N,N]: a folder of N
# synthetic units in ${out} (with the planted faults, in a folder of its
# own), written once and reused, with its list beside it as FOLDER.list;
# prints the folder.
lot() {
  local n=$1
  shift
  local dir="${out}/lot-${n}${1:+-planted}"
  if [[ ! -f "${dir}.list" ]]; then
    rm -rf "${dir}" && mkdir -p "${dir}"
    "${make_lot}" "${dir}" "${n}" "$@"
  fi
  echo "${dir}"
}
