# SPDX-License-Identifier: Apache-2.0
# Android's log library.
#
# With the Android NDK's toolchain file (ANDROID is set) the platform's own
# liblog from the NDK sysroot is linked. On the host, Debian's build of the real liblog (android-liblog-dev) is used
# when it is installed; otherwise, and always when cross-compiling, the
# project's own stand-in in platform/liblog provides __android_log_print.
# Either way the target is called android::log and ZANDREL_LIBLOG_SONAME
# names the DT_NEEDED entry it leaves in the plug-in.

set(_debian_liblog_dir "/usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/android")
if(ANDROID)
  add_library(android::log INTERFACE IMPORTED GLOBAL)
  set_target_properties(android::log PROPERTIES INTERFACE_LINK_LIBRARIES log)
  set(ZANDREL_LIBLOG_SONAME "liblog.so")
  set(ZANDREL_LIBLOG_STANDIN OFF)
elseif(NOT CMAKE_CROSSCOMPILING AND CMAKE_LIBRARY_ARCHITECTURE
   AND EXISTS "${_debian_liblog_dir}/liblog.so"
   AND EXISTS "/usr/include/android/android/log.h")
  add_library(android::log SHARED IMPORTED GLOBAL)
  set_target_properties(android::log PROPERTIES
    IMPORTED_LOCATION "${_debian_liblog_dir}/liblog.so.0"
    IMPORTED_SONAME "liblog.so.0"
    INTERFACE_INCLUDE_DIRECTORIES "/usr/include/android")
  set(ZANDREL_LIBLOG_SONAME "liblog.so.0")
  set(ZANDREL_LIBLOG_STANDIN OFF)
  message(STATUS "Android log: Debian liblog in ${_debian_liblog_dir}")
else()
  set(ZANDREL_LIBLOG_SONAME "liblog.so")
  set(ZANDREL_LIBLOG_STANDIN ON)
  message(STATUS "Android log: project stand-in (platform/liblog)")
endif()
