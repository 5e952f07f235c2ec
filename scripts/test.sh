#!/usr/bin/env bash
# Builds and runs every test: the x86_64 host leg, the 32-bit ARM leg under
# qemu-arm, the comparison of their lens-shading digests, then the
# reliability stages (sanitizers, memcheck, fuzzing, corpus replay).
#
#   scripts/test.sh            everything
#   scripts/test.sh legs       only the host and ARM legs and the digest check
#
# Missing Debian packages are installed when run as root; otherwise the
# exact install line is printed.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/deps.sh

ensure_packages cmake ninja-build g++ binutils googletest libbenchmark-dev \
  g++-arm-linux-gnueabihf qemu-user android-liblog-dev \
  libcli11-dev nlohmann-json3-dev libpng-dev libcairo2-dev fonts-dejavu-core libxml2-dev \
  libtomlplusplus-dev libssl-dev python3-pandas \
  clang libclang-rt-14-dev valgrind chromium nodejs

# playwright-core, which drives Chromium in the lot report's tests.
(cd tests/tools/html && npm ci --no-audit --no-fund --loglevel=error)

jobs=$(nproc)
for preset in host armhf; do
  echo "== ${preset}: configure, build, test"
  cmake --preset "${preset}" -DZANDREL_WERROR=ON >/dev/null
  cmake --build --preset "${preset}" -j "${jobs}"
  ctest --preset "${preset}" -j "${jobs}"
done

# The lens-shading battery hashes every output bit; x86_64 and ARM must agree.
host_digest=$(cat build/host/tests/lsc/lsc_digest.txt)
arm_digest=$(cat build/armhf/tests/lsc/lsc_digest.txt)
if [[ "${host_digest}" != "${arm_digest}" ]]; then
  echo "lens-shading digests differ: host ${host_digest}, armhf ${arm_digest}" >&2
  exit 1
fi
echo "== lens-shading digest ${host_digest} on host and armhf"

if [[ "${1:-all}" == "legs" ]]; then
  exit 0
fi
scripts/reliability.sh all
