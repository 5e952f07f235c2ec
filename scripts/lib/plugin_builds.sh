# SPDX-License-Identifier: Apache-2.0
# Sourced by the lens-shading measurement scripts: builds of the plug-in
# with a preset's settings, of this tree (with bench/lsc_plugin_driver) and
# of another revision (its sources exported with git archive), so that two
# builds can be loaded side by side.

# build_this_tree PRESET DIR: the plug-in and the driver of this tree.
build_this_tree() {
  local preset=$1 dir=$2
  cmake --preset "${preset}" -B "${dir}" -DZANDREL_BUILD_BENCH=ON \
    -DZANDREL_BUILD_TESTS=OFF -DZANDREL_BUILD_TOOLS=OFF >/dev/null
  cmake --build "${dir}" -j4 --target ovrada_zandrel_eeprom lsc_plugin_driver >/dev/null
}

# build_revision REV PRESET DIR: the plug-in of revision REV; its sources
# go to DIR-src.
build_revision() {
  local rev=$1 preset=$2 dir=$3
  rm -rf "${dir}-src"
  mkdir -p "${dir}-src"
  git archive "${rev}" | tar -x -C "${dir}-src"
  (cd "${dir}-src" && cmake --preset "${preset}" -B "$(realpath -m "../$(basename "${dir}")")" \
    -DZANDREL_BUILD_TESTS=OFF -DZANDREL_BUILD_TOOLS=OFF >/dev/null)
  cmake --build "${dir}" -j4 --target ovrada_zandrel_eeprom >/dev/null
}
