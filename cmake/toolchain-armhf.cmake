# SPDX-License-Identifier: Apache-2.0
# Cross build for the device's ABI: 32-bit ARM, hard-float EABI
# (Debian's g++-arm-linux-gnueabihf). Test programs run under qemu-arm with
# the cross sysroot's loader and libraries.
set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabihf)
set(ZANDREL_ARM_SYSROOT /usr/arm-linux-gnueabihf)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-arm-linux-common.cmake)
# The ELF header's float-ABI flag the built plug-in must carry.
set(ZANDREL_ELF_FLOAT_ABI hard)
