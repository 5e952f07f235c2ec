# SPDX-License-Identifier: Apache-2.0
# Cross build with clang instead of GCC: Debian's clang targeting
# arm-linux-gnueabihf, with the GCC cross toolchain's sysroot, C and C++
# runtime and binutils (g++-arm-linux-gnueabihf). ARMv7-A with NEON and
# VFPv4, whose fused multiply-add instructions -ffp-contract=off keeps out of
# the code, in Thumb-2.
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET arm-linux-gnueabihf)
set(CMAKE_CXX_COMPILER_TARGET arm-linux-gnueabihf)
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabihf)
set(CMAKE_C_FLAGS_INIT "-march=armv7-a -mfpu=neon-vfpv4 -mthumb")
set(CMAKE_CXX_FLAGS_INIT "-march=armv7-a -mfpu=neon-vfpv4 -mthumb")
set(ZANDREL_ARM_SYSROOT /usr/arm-linux-gnueabihf)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-arm-linux-common.cmake)
# The ELF header's float-ABI flag the built plug-in must carry.
set(ZANDREL_ELF_FLOAT_ABI hard)
