#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds and runs every test: the x86_64 host leg and three 32-bit ARM legs
# under qemu-arm (GCC hard-float, GCC with the armeabi-v7a soft-float calling
# convention, clang hard-float), two hostile-flags legs (the plug-in built
# with the options a careless vendor tree adds: clang and GCC at -O3 with
# both vectorisers and -ffp-contract=fast), the comparison of their
# lens-shading digests with the committed one, the builds that must stop
# (-ffast-math, -Ofast), then the reliability stages (sanitizers, memcheck,
# fuzzing, corpus replay).
#
#   scripts/test.sh            everything
#   scripts/test.sh legs       only the legs, the digest check, the refusals and
#                              the build in a folder whose path holds a space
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
# the Debian packages' tools (lintian checks them), and the objdump of the
# Android tree's clang, with which the ARM ELF check also runs.
ensure_packages g++-arm-linux-gnueabi libc6-dev-armel-cross blueprint-tools help2man \
  dpkg-dev file pkgconf lintian llvm-14
legs=(host armhf softfp clang-arm hostile-clang-arm hostile-gcc-arm)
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

# A vendor tree's -ffast-math or -Ofast is refused by the source itself
# (src/common/float_semantics.h): the plug-in's build stops with the #error
# that names the option.
for preset in hostile-clang-arm hostile-gcc-arm; do
  for option in -ffast-math -Ofast; do
    dir="build/refused/${preset}${option}"
    cmake --preset "${preset}" -B "${dir}" "-DZANDREL_PLUGIN_EXTRA_FLAGS=${option}" \
      -DZANDREL_BUILD_TESTS=OFF >/dev/null
    if cmake --build "${dir}" --target ovrada_zandrel_eeprom >"${dir}/build.log" 2>&1; then
      echo "the plug-in built with ${option} (${preset}): it must stop with an #error" >&2
      exit 1
    fi
    if ! grep -q "libovrada_zandrel_eeprom: built with -ffast-math (or -Ofast" "${dir}/build.log"; then
      echo "the ${option} build (${preset}) failed, but not with the #error that names it:" >&2
      tail -20 "${dir}/build.log" >&2
      exit 1
    fi
  done
done
echo "== -ffast-math and -Ofast refused by clang and GCC"

# A build folder whose path holds a space: the tool, its man page (help2man
# runs the tool through the shell) and the packages.
spaced="build/with space/host"
cmake --preset host -B "${spaced}" -DZANDREL_BUILD_TESTS=OFF -DZANDREL_WERROR=ON >/dev/null
cmake --build "${spaced}" -j "${jobs}" >/dev/null
cpack -G DEB --config "${spaced}/CPackConfig.cmake" -B "${spaced}/package" >/dev/null
for package in zandrel-inspect libzandrel-eeprom-dev; do
  ls "${spaced}/package/${package}_"*.deb >/dev/null
done
echo "== built and packaged in \"${spaced}\""

if [[ "${1:-all}" == "legs" ]]; then
  exit 0
fi
scripts/reliability.sh all
