#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The Debian packages as a user gets them: built with cpack, checked with
# lintian, installed with dpkg -i into a scratch root, run from an
# unrelated folder.
#
#   deb_install_test.sh CPACK CPACK_CONFIG WORK_DIR C_COMPILER SOURCE_DIR CMAKE
#
# The scratch root's package database holds the machine's own entries for
# the packages the .debs depend on, so dpkg itself checks that every
# dependency is declared well enough to be met here (libraries a package
# needs but does not declare make the installed tool fail to start, which
# the run below catches). The installed tool must load the installed
# plug-in, found relative to itself, and nothing else: not a plug-in
# planted where a build tree's layout would have one, no file of the build
# tree; no installed file may hold the build tree's or the sources' path.
set -euo pipefail
cpack=$1 config=$2 work=$3 cc=$4 source_dir=$5 cmake=$6
build_dir=$(dirname "${config}")

rm -rf "${work}"
mkdir -p "${work}/package" "${work}/root/var/lib/dpkg/info" "${work}/root/var/lib/dpkg/updates" "${work}/elsewhere"
"${cpack}" -G DEB --config "${config}" -B "${work}/package" >"${work}/cpack.log" ||
  { cat "${work}/cpack.log"; exit 1; }
tool_deb="${work}/package/zandrel-inspect_1.0_$(dpkg --print-architecture).deb"
dev_deb="${work}/package/libzandrel-eeprom-dev_1.0_$(dpkg --print-architecture).deb"
for deb in "${tool_deb}" "${dev_deb}"; do
  [[ -f "${deb}" ]] || { echo "cpack made no $(basename "${deb}"):" >&2; ls "${work}/package" >&2; exit 1; }
  echo "package: $(basename "${deb}"): $(dpkg-deb --field "${deb}" Description | head -1)"
done
[[ "$(dpkg-deb --field "${dev_deb}" Depends)" == "zandrel-inspect (= 1.0)" ]] ||
  { echo "libzandrel-eeprom-dev does not depend on zandrel-inspect (= 1.0)" >&2; exit 1; }
# The dev package holds headers and configuration only; the tool's holds
# the plug-in.
dev_files=$(dpkg-deb --contents "${dev_deb}")
tool_files=$(dpkg-deb --contents "${tool_deb}")
grep -q '/include/zandrel-eeprom/zandrel_eeprom.h$' <<<"${dev_files}" ||
  { echo "libzandrel-eeprom-dev holds no headers" >&2; exit 1; }
if grep -E '\.so|/bin/' <<<"${dev_files}"; then
  echo "libzandrel-eeprom-dev holds programs or libraries" >&2; exit 1
fi
grep -q '/zandrel-eeprom/host/libovrada_zandrel_eeprom\.so$' <<<"${tool_files}" ||
  { echo "zandrel-inspect holds no plug-in" >&2; exit 1; }

# lintian: no error (warnings and notes are printed, and allowed).
if command -v lintian >/dev/null; then
  lintian --fail-on error --tag-display-limit 0 "${tool_deb}" "${dev_deb}" >"${work}/lintian.log" 2>&1 ||
    { echo "lintian finds errors:" >&2; cat "${work}/lintian.log" >&2; exit 1; }
  echo "lintian: $(grep -c '^E:' "${work}/lintian.log" || true) errors, $(grep -c '^W:' "${work}/lintian.log" || true) warnings"
else
  echo "lintian is not installed: the packages are not checked with it" >&2
  exit 1
fi

# "android-liblog (>= 29.0.6), libc6 (>= 2.34), ..." -> the package names.
depends=$(dpkg-deb --field "${tool_deb}" Depends)
echo "depends: ${depends}"
[[ -n "${depends}" ]] || { echo "the package declares no dependencies" >&2; exit 1; }
status="${work}/root/var/lib/dpkg/status"
: >"${status}"
for dependency in $(echo "${depends}" | tr ',' '\n' | sed 's/^ *//; s/[ (|].*//'); do
  dpkg-query --status "${dependency}" >>"${status}" ||
    { echo "dependency ${dependency} is not installed on this machine" >&2; exit 1; }
  echo >>"${status}"
  : >"${work}/root/var/lib/dpkg/info/${dependency}.list"
done

dpkg --root="${work}/root" --force-not-root --log=/dev/null --install "${tool_deb}" "${dev_deb}" \
  >"${work}/dpkg.log" 2>&1 || { cat "${work}/dpkg.log"; exit 1; }

root=$(cd "${work}/root" && pwd)
tool="${root}/usr/bin/zandrel-inspect"
sample="${root}/usr/share/zandrel-eeprom/samples/qorin.bin"

# No installed file holds the build tree's or the sources' path.
for path in "${build_dir}" "${source_dir}"; do
  if grep -rlF "${path}" "${root}/usr"; then
    echo "installed files hold ${path}" >&2
    exit 1
  fi
done

# Plug-ins planted where the tool used to look first: beside it, and in
# the build tree's layout relative to it (<bindir>/../../src). Each is a
# loadable library of the right name that is not the installed plug-in.
planted=$(find "${root}/usr" -name libovrada2_sensor_modules.so | head -1)
for dir in "${root}/usr/bin" "${root}/src"; do
  mkdir -p "${dir}"
  cp "${planted}" "${dir}/libovrada_zandrel_eeprom.so"
done

cd "${work}/elsewhere"
"${tool}" --help >help.txt
grep -q "^Usage: zandrel-inspect" help.txt || { echo "no usage line in --help" >&2; exit 1; }
# --version names the plug-in the installed tool loads: the installed one.
"${tool}" --version >version.txt
grep -q "^zandrel-inspect [0-9]" version.txt || { echo "no version line in --version" >&2; exit 1; }
grep -Eq "^plug-in ${root}/usr/bin/\.\./lib/[^ ]*/zandrel-eeprom/host/libovrada_zandrel_eeprom\.so$" version.txt ||
  { echo "--version does not name the installed plug-in:" >&2; cat version.txt >&2; exit 1; }
grep -Eq "^build id [0-9a-f]{40}$" version.txt || { echo "--version gives no build id" >&2; exit 1; }
LD_DEBUG=files "${tool}" "${sample}" >report.txt 2>loader.txt ||
  { cat report.txt loader.txt | tail -20; exit 1; }
grep -q "^== ${sample} ==" report.txt || { echo "no report of ${sample}" >&2; exit 1; }
grep -q "^Module" report.txt || { echo "the report has no module section" >&2; exit 1; }
# glibc's loader names every file it opens: the plug-in the tool opened must
# be the installed one, and nothing may come from the build tree outside
# the scratch root, nor from the planted files.
grep -Eq "file=${root}/usr/bin/\.\./lib/[^ ]*/libovrada_zandrel_eeprom\.so .*dynamically loaded" loader.txt ||
  { echo "the installed tool did not load the installed plug-in:" >&2; grep "file=" loader.txt >&2; exit 1; }
if grep -o "file=/[^ ]*" loader.txt | grep -vF "file=${root}/" | grep -F "${build_dir}"; then
  echo "the installed tool loaded files of the build tree" >&2
  exit 1
fi
if grep -E "file=(${root}/src|${root}/usr/bin)/libovrada_zandrel_eeprom\.so" loader.txt; then
  echo "the installed tool loaded a planted plug-in" >&2
  exit 1
fi
# With its own plug-in gone, the tool fails: it takes no other.
installed_plugin=$(sed -n 's/^plug-in //p' version.txt)
mv "${installed_plugin}" plugin.so
if "${tool}" "${sample}" >missing.txt 2>&1; then
  echo "the installed tool ran without its plug-in:" >&2; cat missing.txt >&2; exit 1
fi
mv plugin.so "${installed_plugin}"
rm -f "${root}/usr/bin/libovrada_zandrel_eeprom.so" "${root}/src/libovrada_zandrel_eeprom.so"

# The installed man page: gzipped, with the examples and the exit status.
man_page="${root}/usr/share/man/man1/zandrel-inspect.1.gz"
zcat "${man_page}" >man.txt || { echo "no gzipped man page" >&2; exit 1; }
grep -q '^\.SH EXAMPLES' man.txt && grep -q '^\.SH "EXIT STATUS"' man.txt ||
  { echo "the man page has no EXAMPLES or EXIT STATUS section" >&2; exit 1; }
[[ $(grep -c '^\.B zandrel\\-inspect\|^\.B find\|^\.B adb' man.txt) -ge 5 ]] ||
  { echo "the man page's examples are not one a line" >&2; exit 1; }

# The installed headers and pkg-config file build a host program that links
# the installed plug-in and reaches its operation table; so do the headers
# and the CMake package configuration.
cat >host.c <<'CODE'
#include <stdio.h>
#include <zandrel_eeprom.h>

int main(void)
{
    const eeprom_operation_table* ops = zandrel_eeprom_open_lib();
    if (ops == NULL || ops->get_calibration_items == NULL || ops->lensshading_calibration == NULL)
        return 1;
    printf("table %s\n", ops == zandrel_eeprom_open_lib() ? "fixed" : "moved");
    return 0;
}
CODE
pc_file=$(find "${root}/usr" -name zandrel-eeprom.pc)
flags=$(PKG_CONFIG_PATH=$(dirname "${pc_file}") pkg-config --cflags --libs zandrel-eeprom)
echo "pkg-config: ${flags}"
# shellcheck disable=SC2086  # the flags are separate words
"${cc}" -std=c99 -Wall -Werror host.c -o host ${flags}
[[ "$(./host)" == "table fixed" ]] || { echo "the pkg-config program did not reach the table" >&2; exit 1; }

mkdir -p consumer
cp host.c consumer/
cat >consumer/CMakeLists.txt <<'CODE'
cmake_minimum_required(VERSION 3.16)
project(consumer C)
find_package(zandrel-eeprom 1.0 CONFIG REQUIRED)
add_executable(host host.c)
target_link_libraries(host PRIVATE zandrel-eeprom::plugin)
if(NOT EXISTS "${ZANDREL_EEPROM_PLUGIN}")
  message(FATAL_ERROR "ZANDREL_EEPROM_PLUGIN names no file: ${ZANDREL_EEPROM_PLUGIN}")
endif()
CODE
"${cmake}" -S consumer -B consumer/build "-DCMAKE_PREFIX_PATH=${root}/usr" -DCMAKE_C_COMPILER="${cc}" \
  >consumer.log 2>&1 && "${cmake}" --build consumer/build >>consumer.log 2>&1 ||
  { cat consumer.log; echo "a CMake project cannot use find_package(zandrel-eeprom)" >&2; exit 1; }
[[ "$(consumer/build/host)" == "table fixed" ]] || { echo "the CMake program did not reach the table" >&2; exit 1; }
echo "installed, ran on $(basename "${sample}") from another folder, and built programs with pkg-config and find_package"
