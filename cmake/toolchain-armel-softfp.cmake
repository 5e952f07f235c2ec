# SPDX-License-Identifier: Apache-2.0
# Cross build for the Android NDK's armeabi-v7a calling convention: floating
# point values are passed in core registers (soft-float EABI) while the code
# itself uses the VFP/NEON unit (-mfloat-abi=softfp). Debian's
# g++-arm-linux-gnueabi and its armel sysroot; built as an integrator builds
# for armeabi-v7a (ARMv7-A, NEON, Thumb-2).
set(CMAKE_C_COMPILER arm-linux-gnueabi-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabi-g++)
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabi)
set(CMAKE_C_FLAGS_INIT "-march=armv7-a -mfpu=neon -mfloat-abi=softfp -mthumb")
set(CMAKE_CXX_FLAGS_INIT "-march=armv7-a -mfpu=neon -mfloat-abi=softfp -mthumb")
set(ZANDREL_ARM_SYSROOT /usr/arm-linux-gnueabi)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-arm-linux-common.cmake)
# The ELF header's float-ABI flag the built plug-in must carry.
set(ZANDREL_ELF_FLOAT_ABI soft)
