# SPDX-License-Identifier: Apache-2.0
# Flags shared by every target.
#
# Floating point is part of the contract: the host and the ARM build must give
# the same bits, so products are never fused into multiply-adds and no
# value-changing optimisation (-ffast-math and its parts) is ever enabled.

# Android.bp repeats these for Soong (tests/plugin checks that it does).
# They are the second line: the plug-in's sources hold the same semantics
# whatever the options (src/common/float_semantics.h), and the
# hostile-flags legs build it without them (ZANDREL_PLUGIN_FLOAT_FLAGS OFF,
# src/CMakeLists.txt).
set(ZANDREL_FLOAT_FLAGS -ffp-contract=off -fno-fast-math)
set(ZANDREL_COMMON_FLAGS ${ZANDREL_FLOAT_FLAGS} -Wall -Wextra -Wshadow)
add_compile_options(${ZANDREL_COMMON_FLAGS})

# On 32-bit ARM no floating point goes through the NEON unit, which flushes
# subnormals to zero and gives the default NaN, so a vectorised product
# would change bits. GCC never vectorises floats there without
# -funsafe-math-optimizations; clang's vectorisers would, so both are off
# (both compilers take these spellings). Android.bp repeats them under
# arch.arm; tests/plugin checks the built ARM plug-in for NEON arithmetic.
set(ZANDREL_ARM_FLAGS -fno-tree-vectorize -fno-tree-slp-vectorize)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^arm")
  add_compile_options(${ZANDREL_ARM_FLAGS})
endif()
if(ZANDREL_WERROR)
  add_compile_options(-Werror)
endif()

# The same bytes from any folder: no path of the source or build tree in the
# debug information or in __FILE__ (the build tree's own prefix is named
# last, so that GCC and clang both take it for the files below it), and
# build-tree RUNPATHs relative to $ORIGIN (outside the tree, such as
# Debian's liblog folder, they stay absolute, and are the same anywhere).
# CMake pads a build-tree RUNPATH shorter than the installed one with empty
# entries (each the current folder) to edit it in place at install time:
# cmake/ZandrelInstall.cmake keeps every installed RUNPATH no longer than
# the build tree's, and tests/package checks that no build-tree program has
# an empty entry.
add_compile_options("-ffile-prefix-map=${PROJECT_SOURCE_DIR}=." "-ffile-prefix-map=${PROJECT_BINARY_DIR}=.")
set(CMAKE_BUILD_RPATH_USE_ORIGIN ON)

if(ZANDREL_SANITIZE)
  add_compile_options(-fsanitize=${ZANDREL_SANITIZE} -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${ZANDREL_SANITIZE})
endif()

# The plug-in itself: no C++ runtime, nothing visible but the listed names.
# The rescaler calls libm's floor() on every build; left as a builtin, GCC
# narrows it to floorf and on x86-64 expands it inline, so the imports and
# DT_NEEDED would differ between the host and the ARM build. The flag is set
# for every C++ source of the plug-in (only the rescaler calls floor) because
# Soong has no per-file flags.
set(ZANDREL_PLUGIN_CXX_FLAGS -fno-exceptions -fno-rtti -fno-threadsafe-statics
    -fno-asynchronous-unwind-tables -fvisibility=hidden -fvisibility-inlines-hidden
    -fno-builtin-floor)
set(ZANDREL_PLUGIN_C_FLAGS -fvisibility=hidden)
