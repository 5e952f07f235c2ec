# SPDX-License-Identifier: Apache-2.0
# Sourced by the lot benchmarks, after they set `out` (build/lot-bench)
# and `make_lot` (zandrel-make-lot). lot N: a folder of N synthetic units
# in ${out}, written once and reused, with its list beside it as
# FOLDER.list; prints the folder.
lot() {
  local dir="${out}/lot-$1"
  if [[ ! -f "${dir}.list" ]]; then
    rm -rf "${dir}" && mkdir -p "${dir}"
    "${make_lot}" "${dir}" "$1"
  fi
  echo "${dir}"
}
