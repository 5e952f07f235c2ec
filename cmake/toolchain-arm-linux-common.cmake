# SPDX-License-Identifier: Apache-2.0
# Included by the 32-bit ARM toolchain files after they set
# ZANDREL_ARM_SYSROOT (Debian's cross sysroot, /usr/<triplet>): headers and
# libraries come only from the sysroot, programs from the build machine, and
# test programs run under qemu-arm with the sysroot's loader and libraries.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_FIND_ROOT_PATH ${ZANDREL_ARM_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm -L ${ZANDREL_ARM_SYSROOT})
