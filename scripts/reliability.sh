#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The reliability stages: sanitizer builds of the test suite, valgrind's
# heap profile of the lens-shading calibration, and the fuzzers.
#
#   scripts/reliability.sh [STAGE...]      STAGE one of:
#     asan      preset asan (AddressSanitizer + UndefinedBehaviorSanitizer,
#               halting on the first error): every test
#     tsan      preset tsan (ThreadSanitizer): the concurrency test
#     memcheck  preset host (or ZANDREL_MEMCHECK_DIR): the heap profile under
#               valgrind (label memcheck)
#     fuzz      preset fuzz: each libFuzzer target for ZANDREL_FUZZ_SECONDS
#               (default 60) from the committed corpus; fails on a finding
#     minimize  merge the committed corpus and what the fuzz runs found
#               into a minimal corpus, written back to fuzz/corpus/<target>
#     all       asan tsan memcheck fuzz (the default)
#
# A long fuzzing session, whose result is then committed:
#   ZANDREL_FUZZ_SECONDS=3600 scripts/reliability.sh fuzz minimize
#
# Fuzzing works in build/fuzz/corpus/<target> (the committed corpus is only
# read there), keeps crash inputs in build/fuzz/artifacts/<target> and also
# replays fuzz/regressions/<target>, the inputs of faults found before.
# Missing Debian packages are installed when run as root (scripts/lib/deps.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/deps.sh

fuzz_seconds=${ZANDREL_FUZZ_SECONDS:-60}
jobs=${ZANDREL_JOBS:-$(nproc)}
fuzz_targets=(camera_start rescaler image_input)

stages=("$@")
if [[ ${#stages[@]} -eq 0 ]]; then
  stages=(all)
fi
expanded=()
for stage in "${stages[@]}"; do
  case "${stage}" in
    all) expanded+=(asan tsan memcheck fuzz) ;;
    asan | tsan | memcheck | fuzz | minimize) expanded+=("${stage}") ;;
    *)
      echo "unknown stage '${stage}'; stages: asan tsan memcheck fuzz minimize all" >&2
      exit 2
      ;;
  esac
done

ensure_packages cmake ninja-build g++ binutils googletest android-liblog-dev \
  libcli11-dev nlohmann-json3-dev libpng-dev libcairo2-dev fonts-dejavu-core libxml2-dev \
  libtomlplusplus-dev libssl-dev libcsv-dev python3-pandas \
  clang libclang-rt-14-dev valgrind

# Per-input limits: the camera-start input decides everything in its first
# few hundred bytes, the rescaler reads 8 + 884 bytes, and an EEPROM dump
# as hex text needs some 9 kB to hold a whole image.
max_len_camera_start=1024
max_len_rescaler=892
max_len_image_input=16384
# The camera-start corpus holds some 3 000 features; libFuzzer's entropic
# schedule updates their frequencies on every run, which takes a third of
# the time, so that target runs on the plain schedule (about 1.8 times the
# executions; its coverage is saturated from the committed corpus anyway).
options_camera_start=(-entropic=0)
options_rescaler=()
options_image_input=(-dict=fuzz/image_input.dict)

# A small quarantine keeps the lens-shading path's 1140-byte blocks in
# memory that is already mapped; a use after free is still caught within
# the 16 MB of most recent frees.
fuzz_asan_options="halt_on_error=1:abort_on_error=1:detect_leaks=1:quarantine_size_mb=16"
fuzz_ubsan_options="halt_on_error=1:print_stacktrace=1"

summary=()
failed=0

note() {
  summary+=("$1")
  echo "== $1"
}

# Each stage returns non-zero when it fails; the stages run in an `if`, so
# every command that must succeed says so itself.
stage_asan() {
  cmake --preset asan -DZANDREL_WERROR=ON >/dev/null || return 1
  cmake --build --preset asan -j "${jobs}" || return 1
  ctest --preset asan -j "${jobs}"
}

stage_tsan() {
  cmake --preset tsan -DZANDREL_WERROR=ON >/dev/null || return 1
  cmake --build --preset tsan -j "${jobs}" || return 1
  ctest --preset tsan
}

# The heap profile needs an unsanitized host build: the host preset's, or
# ZANDREL_MEMCHECK_DIR configured the same way.
stage_memcheck() {
  local dir=${ZANDREL_MEMCHECK_DIR:-build/host}
  cmake --preset host -B "${dir}" -DZANDREL_WERROR=ON >/dev/null || return 1
  cmake --build "${dir}" -j "${jobs}" --target lsc_heap_profile || return 1
  local log=${dir}/memcheck.log
  local status=0
  ctest --test-dir "${dir}" -L memcheck -V >"${log}" 2>&1 || status=$?
  grep -E "calibrations:|skipped|FAILED|expected" "${log}" || true
  if [[ ${status} -ne 0 ]]; then
    tail -40 "${log}" >&2
    return 1
  fi
  if grep -q "valgrind is not installed" "${log}"; then
    note "memcheck: valgrind is not installed, skipped"
  else
    note "memcheck: $(sed -nE 's/.*[^0-9]([0-9]+ calibrations: [^;]*).*/\1/p' "${log}" | head -1)"
  fi
}

build_fuzzers() {
  if [[ -z "${fuzz_built:-}" ]]; then
    cmake --preset fuzz -DZANDREL_WERROR=ON >/dev/null || return 1
    cmake --build --preset fuzz -j "${jobs}" || return 1
    fuzz_built=1
  fi
}

# Runs one target; prints its executions, coverage and features.
fuzz_one() {
  local target=$1
  local binary=build/fuzz/fuzz/fuzz_${target}
  if [[ ! -x "${binary}" ]]; then
    note "fuzz ${target}: not built in this configuration, skipped"
    return 0
  fi
  local work=build/fuzz/corpus/${target}
  local artifacts=build/fuzz/artifacts/${target}
  local log=build/fuzz/logs/${target}.log
  mkdir -p "${work}" "${artifacts}" "$(dirname "${log}")"
  cp -n fuzz/corpus/"${target}"/* "${work}"/ 2>/dev/null || true
  local inputs=("${work}")
  if [[ -d fuzz/regressions/${target} ]]; then
    inputs+=("fuzz/regressions/${target}")
  fi
  local max_len_var=max_len_${target}
  local options_var=options_${target}[@]
  local extra=("${!options_var}")

  echo "== fuzz ${target}: ${fuzz_seconds} s"
  local status=0
  ASAN_OPTIONS=${fuzz_asan_options} UBSAN_OPTIONS=${fuzz_ubsan_options} \
    "${binary}" -max_total_time="${fuzz_seconds}" -max_len="${!max_len_var}" -timeout=10 \
    -print_final_stats=1 -artifact_prefix="${artifacts}/" "${extra[@]}" "${inputs[@]}" \
    >"${log}" 2>&1 || status=$?

  local done_line runs cov ft corp
  done_line=$(grep -E '^#[0-9]+[[:space:]]+DONE' "${log}" | tail -1 || true)
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "${log}" | tail -1)
  cov=$(sed -nE 's/.* cov: ([0-9]+).*/\1/p' <<<"${done_line}")
  ft=$(sed -nE 's/.* ft: ([0-9]+).*/\1/p' <<<"${done_line}")
  corp=$(sed -nE 's/.* corp: ([0-9]+\/[0-9]+[a-zA-Z]*).*/\1/p' <<<"${done_line}")
  grep -E '^Done [0-9]+ runs' "${log}" || true
  if [[ ${status} -ne 0 ]]; then
    failed=1
    grep -E 'ERROR:|fuzz check failed|runtime error|SUMMARY|Test unit written|wrote a field|host byte|byte -?[0-9]+ is' "${log}" | head -20 >&2 || true
    note "fuzz ${target}: FINDING (exit ${status}); input in ${artifacts}/, log ${log}; reproduce with ${binary} <input>"
    return 0
  fi
  local line="fuzz ${target}: ${runs:-?} executions in ${fuzz_seconds} s, cov ${cov:-?}, ft ${ft:-?}, corpus ${corp:-?}"
  if [[ "${fuzz_seconds}" -ge 60 && -n "${runs}" && "${runs}" -lt $((1000000 * fuzz_seconds / 60)) ]]; then
    line+=" (fewer than 10^6 per 60 s)"
  fi
  note "${line}"
}

stage_fuzz() {
  build_fuzzers || return 1
  for target in "${fuzz_targets[@]}"; do
    fuzz_one "${target}"
  done
}

stage_minimize() {
  build_fuzzers || return 1
  for target in "${fuzz_targets[@]}"; do
    local binary=build/fuzz/fuzz/fuzz_${target}
    [[ -x "${binary}" ]] || continue
    local merged=build/fuzz/minimized/${target}
    rm -rf "${merged}"
    mkdir -p "${merged}" build/fuzz/corpus/"${target}"
    local before max_len_var=max_len_${target}
    before=$(find fuzz/corpus/"${target}" build/fuzz/corpus/"${target}" -type f | wc -l)
    if ! ASAN_OPTIONS=${fuzz_asan_options} UBSAN_OPTIONS=${fuzz_ubsan_options} \
      "${binary}" -merge=1 -max_len="${!max_len_var}" -timeout=10 \
      "${merged}" fuzz/corpus/"${target}" build/fuzz/corpus/"${target}" \
      >build/fuzz/minimized/"${target}".log 2>&1; then
      echo "minimize ${target}: the merge failed; see build/fuzz/minimized/${target}.log" >&2
      failed=1
      continue
    fi
    if [[ -z "$(ls -A "${merged}")" ]]; then
      echo "minimize ${target}: the merge produced nothing; see build/fuzz/minimized/${target}.log" >&2
      failed=1
      continue
    fi
    find fuzz/corpus/"${target}" -type f -delete
    cp "${merged}"/* fuzz/corpus/"${target}"/
    note "minimize ${target}: ${before} inputs (committed and found) into $(ls "${merged}" | wc -l) in fuzz/corpus/${target}"
  done
  echo "== commit the new corpus: git add fuzz/corpus"
}

for stage in "${expanded[@]}"; do
  start=${SECONDS}
  echo "== reliability: ${stage}"
  if ! "stage_${stage}"; then
    failed=1
    note "${stage}: FAILED after $((SECONDS - start)) s"
    continue
  fi
  note "${stage}: $((SECONDS - start)) s"
done

echo
echo "== reliability summary"
printf '   %s\n' "${summary[@]}"
exit "${failed}"
