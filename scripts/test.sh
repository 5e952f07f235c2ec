#!/usr/bin/env bash
# Builds and runs every test: the x86_64 host leg and three 32-bit ARM legs
# under qemu-arm (GCC hard-float, GCC with the armeabi-v7a soft-float calling
# convention, clang hard-float), the comparison of their lens-shading digests
# with each other and with the committed one, then the reliability stages
# (sanitizers, memcheck, fuzzing, corpus replay).
#
#   scripts/test.sh            everything
#   scripts/test.sh legs       only the four legs and the digest check
#
# Missing Debian packages are installed when run as root; otherwise the
# exact install line is printed.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/deps.sh

ensure_packages cmake ninja-build g++ binutils googletest libbenchmark-dev \
  g++-arm-linux-gnueabihf qemu-user android-liblog-dev \
  libcli11-dev nlohmann-json3-dev libpng-dev libcairo2-dev fonts-dejavu-core libxml2-dev \
  libtomlplusplus-dev libssl-dev libcsv-dev python3-pandas python3-scipy xxd bsdextrautils \
  clang libclang-rt-14-dev valgrind chromium nodejs

# playwright-core, which drives Chromium in the lot report's tests. Debian
# ships npm apart from nodejs; a machine whose Node.js came with npm keeps it.
command -v npm >/dev/null || ensure_packages npm
(cd tests/tools/html && npm ci --no-audit --no-fund --loglevel=error)

jobs=${ZANDREL_JOBS:-$(nproc)}
# The softfp leg's cross compiler, Android.bp's formatter, the man page and
# the Debian package's tools.
ensure_packages g++-arm-linux-gnueabi libc6-dev-armel-cross blueprint-tools help2man \
  dpkg-dev file pkgconf
legs=(host armhf softfp clang-arm)
for preset in "${legs[@]}"; do
  echo "== ${preset}: configure, build, test"
  cmake --preset "${preset}" -DZANDREL_WERROR=ON >/dev/null
  cmake --build --preset "${preset}" -j "${jobs}"
  ctest --preset "${preset}" -j "${jobs}"
done

# The lens-shading battery hashes every output bit; every leg must give the
# digest committed in tests/lsc/lsc_digest.expected.
expected_digest=$(cat tests/lsc/lsc_digest.expected)
for preset in "${legs[@]}"; do
  digest=$(cat "build/${preset}/tests/lsc/lsc_digest.txt")
  if [[ "${digest}" != "${expected_digest}" ]]; then
    echo "lens-shading digest of ${preset} is ${digest}, expected ${expected_digest}" >&2
    exit 1
  fi
done
echo "== ${expected_digest} on ${legs[*]}"

if [[ "${1:-all}" == "legs" ]]; then
  exit 0
fi
scripts/reliability.sh all
