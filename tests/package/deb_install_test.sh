#!/usr/bin/env bash
# The Debian package as a user gets it: built with cpack, installed with
# dpkg -i into a scratch root, run from an unrelated folder.
#
#   deb_install_test.sh CPACK CPACK_CONFIG WORK_DIR C_COMPILER
#
# The scratch root's package database holds the machine's own entries for
# the packages the .deb depends on, so dpkg itself checks that every
# dependency is declared well enough to be met here (libraries the package
# needs but does not declare make the installed tool fail to start, which
# the run below catches). The installed tool must load the installed
# plug-in, found relative to itself, and no file of the build tree.
set -euo pipefail
cpack=$1 config=$2 work=$3 cc=$4
build_dir=$(dirname "${config}")

rm -rf "${work}"
mkdir -p "${work}/package" "${work}/root/var/lib/dpkg/info" "${work}/root/var/lib/dpkg/updates" "${work}/elsewhere"
"${cpack}" -G DEB --config "${config}" -B "${work}/package" >"${work}/cpack.log" ||
  { cat "${work}/cpack.log"; exit 1; }
deb=$(ls "${work}"/package/*.deb)
echo "package: $(basename "${deb}")"

# "android-liblog (>= 29.0.6), libc6 (>= 2.34), ..." -> the package names.
depends=$(dpkg-deb --field "${deb}" Depends)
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

dpkg --root="${work}/root" --force-not-root --log=/dev/null --install "${deb}" >"${work}/dpkg.log" 2>&1 ||
  { cat "${work}/dpkg.log"; exit 1; }

root=$(cd "${work}/root" && pwd)
tool="${root}/usr/bin/zandrel-inspect"
sample="${root}/usr/share/zandrel-eeprom/samples/qorin.bin"
cd "${work}/elsewhere"
"${tool}" --help >help.txt
grep -q "^Usage: zandrel-inspect" help.txt || { echo "no usage line in --help" >&2; exit 1; }
# --version names the plug-in the installed tool loads: the installed one.
"${tool}" --version >version.txt
grep -q "^zandrel-inspect [0-9]" version.txt || { echo "no version line in --version" >&2; exit 1; }
grep -Eq "^plug-in ${root}/usr/bin/\.\./lib/[^ ]*/libovrada_zandrel_eeprom\.so$" version.txt ||
  { echo "--version does not name the installed plug-in:" >&2; cat version.txt >&2; exit 1; }
grep -Eq "^build id [0-9a-f]{40}$" version.txt || { echo "--version gives no build id" >&2; exit 1; }
LD_DEBUG=files "${tool}" "${sample}" >report.txt 2>loader.txt ||
  { cat report.txt loader.txt | tail -20; exit 1; }
grep -q "^== ${sample} ==" report.txt || { echo "no report of ${sample}" >&2; exit 1; }
grep -q "^Module" report.txt || { echo "the report has no module section" >&2; exit 1; }
# glibc's loader names every file it opens: the plug-in the tool opened must
# be the installed one, and nothing may come from the build tree outside
# the scratch root.
grep -Eq "file=${root}/usr/bin/\.\./lib/[^ ]*/libovrada_zandrel_eeprom\.so .*dynamically loaded" loader.txt ||
  { echo "the installed tool did not load the installed plug-in:" >&2; grep "file=" loader.txt >&2; exit 1; }
if grep -o "file=/[^ ]*" loader.txt | grep -vF "file=${root}/" | grep -F "${build_dir}"; then
  echo "the installed tool loaded files of the build tree" >&2
  exit 1
fi

# The installed headers and pkg-config file build a host program that links
# the installed plug-in and reaches its operation table.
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
echo "installed, ran on $(basename "${sample}") from another folder, and built a program with pkg-config"
