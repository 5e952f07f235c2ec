# SPDX-License-Identifier: Apache-2.0
# What `cmake --install` puts on a machine, by component, and the Debian
# packages of a host build (`cpack -G DEB`).
#
# A host build (x86_64, <libdir> is lib/<triplet>, as Debian has it):
#
#   component plugin   <libdir>/zandrel-eeprom/host/libovrada_zandrel_eeprom.so
#                      the plug-in built for this machine, and nothing else
#   component tool     bin/zandrel-inspect, the inspection tool
#                      <libdir>/zandrel-eeprom/host/libovrada2_sensor_modules.so
#                      the host stand-in the tool and the plug-in import from (and
#                      the log stand-in where Debian's liblog is absent)
#                      share/zandrel-eeprom/samples/, share/zandrel-eeprom/limits/
#                      share/man/man1/zandrel-inspect.1.gz, from --help with help2man
#   component dev      include/zandrel-eeprom/*.h, the public C headers
#                      <libdir>/pkgconfig/zandrel-eeprom.pc
#                      <libdir>/cmake/zandrel-eeprom/, find_package(zandrel-eeprom)
#   every component    share/doc/<package>/copyright and changelog.gz (Debian's
#                      places; the packages' names, docs/integrating.md)
#
# A 32-bit ARM build installs the plug-in alone for the device
# (<libdir>/libovrada_zandrel_eeprom.so, no RUNPATH) and the dev component;
# never a stand-in: on the device the vendor tree's libovrada2_sensor_modules
# and the platform's liblog are the real ones. These are glibc builds: the
# file is for checks under qemu-arm and for comparison with the device's,
# not for the device (docs/integrating.md).
#
# The tool's plug-in and stand-ins are private to it, so they live in their
# own folder, which the tool's RUNPATH and its one plug-in lookup name
# relative to the tool's own folder: the installed tree works wherever it is
# put, and nothing of the build tree is written into an installed file. The
# build tree mirrors that folder beside the built tool (a link to the
# plug-in), so that the built tool finds its plug-in by the same rule. Being
# one level below <libdir>/zandrel-eeprom, the folder is not one that CPack
# gives ldconfig calls for (the loader never searches it, and the packages
# need no maintainer scripts).
if(NOT DEFINED CMAKE_INSTALL_LIBDIR AND CMAKE_LIBRARY_ARCHITECTURE AND NOT CMAKE_CROSSCOMPILING)
  set(CMAKE_INSTALL_LIBDIR lib/${CMAKE_LIBRARY_ARCHITECTURE} CACHE PATH "Object code libraries (lib/<triplet>)")
endif()
include(GNUInstallDirs)

if(CMAKE_SYSTEM_PROCESSOR MATCHES "^arm")
  set(ZANDREL_INSTALL_DEVICE_LIBRARY ON)
  set(ZANDREL_INSTALL_PLUGINDIR ${CMAKE_INSTALL_LIBDIR})
else()
  set(ZANDREL_INSTALL_DEVICE_LIBRARY OFF)
  set(ZANDREL_INSTALL_PLUGINDIR ${CMAKE_INSTALL_LIBDIR}/zandrel-eeprom/host)
endif()
set(ZANDREL_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/zandrel-eeprom)
set(ZANDREL_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/zandrel-eeprom)
set(ZANDREL_PLUGIN_FILE_NAME
  ${CMAKE_SHARED_LIBRARY_PREFIX}ovrada_zandrel_eeprom${CMAKE_SHARED_LIBRARY_SUFFIX})
set(ZANDREL_HOST_FILE_NAME
  ${CMAKE_SHARED_LIBRARY_PREFIX}ovrada2_sensor_modules${CMAKE_SHARED_LIBRARY_SUFFIX})
# "../lib/<triplet>/zandrel-eeprom/host" from bin/, whatever the prefix is at install time.
file(RELATIVE_PATH plugindir_from_bindir
  /prefix/${CMAKE_INSTALL_BINDIR} /prefix/${ZANDREL_INSTALL_PLUGINDIR})
file(RELATIVE_PATH ZANDREL_PC_PREFIX_FROM_PCDIR /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
file(RELATIVE_PATH ZANDREL_CMAKE_PREFIX_FROM_CMAKEDIR /prefix/${ZANDREL_INSTALL_CMAKEDIR} /prefix)

# Installed files have the RUNPATH they are built with (CMake's in-place
# edit at install time would pad the build tree's with an empty entry, the
# current folder), and it names no build folder: the plug-in's is $ORIGIN,
# the tool's the folder of its plug-in, relative to itself; the stand-ins
# need nothing but libc. The build tree holds, beside the plug-in and in the
# tool's mirrored folder, links to what they import, where the installed
# tree holds the files themselves.
#
# Off the device, the plug-in finds its liblog beside itself: the stand-in,
# or a link to Debian's (in /usr/lib/<triplet>/android, which the loader
# does not search; a RUNPATH naming that folder is one Debian refuses); the
# host stand-in is already loaded by the tool that opens it. On the device
# the linker's vendor folder holds them all, and a build with the Android
# NDK has no RUNPATH.
if(ANDROID)
  set_target_properties(ovrada_zandrel_eeprom PROPERTIES INSTALL_RPATH "")
else()
  set_target_properties(ovrada_zandrel_eeprom PROPERTIES INSTALL_RPATH "$ORIGIN")
endif()
set_target_properties(ovrada_zandrel_eeprom ovrada2_sensor_modules PROPERTIES
  BUILD_WITH_INSTALL_RPATH ON INSTALL_RPATH_USE_LINK_PATH OFF)
set_target_properties(ovrada2_sensor_modules PROPERTIES INSTALL_RPATH "")
if(ZANDREL_LIBLOG_STANDIN)
  set_target_properties(log PROPERTIES INSTALL_RPATH "" BUILD_WITH_INSTALL_RPATH ON INSTALL_RPATH_USE_LINK_PATH OFF)
endif()

# zandrel_link_imports(DIR [PLUGIN]): links in DIR to the host stand-in and
# the log library (and the plug-in), made at configure time.
get_target_property(zandrel_platform_dir ovrada2_sensor_modules BINARY_DIR)
get_target_property(zandrel_plugin_dir ovrada_zandrel_eeprom BINARY_DIR)
if(ZANDREL_LIBLOG_STANDIN)
  get_target_property(zandrel_log_dir log BINARY_DIR)
  set(zandrel_liblog_file ${zandrel_log_dir}/${CMAKE_SHARED_LIBRARY_PREFIX}log${CMAKE_SHARED_LIBRARY_SUFFIX})
  set(zandrel_liblog_link_name ${CMAKE_SHARED_LIBRARY_PREFIX}log${CMAKE_SHARED_LIBRARY_SUFFIX})
elseif(NOT ANDROID)
  get_target_property(zandrel_liblog_file android::log IMPORTED_LOCATION)
  get_target_property(zandrel_liblog_link_name android::log IMPORTED_SONAME)
endif()
function(zandrel_link_imports dir)
  set(targets ${zandrel_platform_dir}/${ZANDREL_HOST_FILE_NAME})
  if(ARGN STREQUAL "PLUGIN")
    list(APPEND targets ${zandrel_plugin_dir}/${ZANDREL_PLUGIN_FILE_NAME})
  endif()
  file(MAKE_DIRECTORY ${dir})
  foreach(target IN LISTS targets)
    get_filename_component(name ${target} NAME)
    file(RELATIVE_PATH relative ${dir} ${target})
    file(CREATE_LINK ${relative} ${dir}/${name} SYMBOLIC)
  endforeach()
  if(zandrel_liblog_file AND ZANDREL_LIBLOG_STANDIN)
    file(RELATIVE_PATH relative ${dir} ${zandrel_liblog_file})
    file(CREATE_LINK ${relative} ${dir}/${zandrel_liblog_link_name} SYMBOLIC)
  elseif(zandrel_liblog_file)
    file(CREATE_LINK ${zandrel_liblog_file} ${dir}/${zandrel_liblog_link_name} SYMBOLIC)
  endif()
endfunction()
if(NOT ANDROID)
  zandrel_link_imports(${zandrel_plugin_dir})
endif()

install(TARGETS ovrada_zandrel_eeprom LIBRARY DESTINATION ${ZANDREL_INSTALL_PLUGINDIR} COMPONENT plugin)
if(NOT ZANDREL_INSTALL_DEVICE_LIBRARY AND NOT ANDROID AND NOT ZANDREL_LIBLOG_STANDIN)
  install(CODE "
    set(link \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${ZANDREL_INSTALL_PLUGINDIR}/${zandrel_liblog_link_name}\")
    message(STATUS \"Installing: \${link} -> ${zandrel_liblog_file}\")
    file(CREATE_LINK \"${zandrel_liblog_file}\" \"\${link}\" SYMBOLIC)" COMPONENT plugin)
endif()

install(FILES
  include/zandrel_calib_context.h
  include/zandrel_eeprom.h
  include/zandrel_eeprom_map.h
  include/zandrel_rolloff.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/zandrel-eeprom COMPONENT dev)

# pkg-config and CMake's find_package: the headers and, on a host build,
# the installed plug-in with the host stand-in it imports from (a program
# may link both, or dlopen the file the variables name).
if(ZANDREL_INSTALL_DEVICE_LIBRARY)
  set(ZANDREL_PC_DESCRIPTION "C headers and the 32-bit ARM plug-in; the host library libovrada2_sensor_modules is the device's")
  set(ZANDREL_PC_LIBS "-L\${plugindir} -lovrada_zandrel_eeprom")
else()
  set(ZANDREL_PC_DESCRIPTION "C headers and the plug-in built for this machine, with the host stand-in it imports from")
  set(ZANDREL_PC_LIBS "-L\${plugindir} -Wl,-rpath,\${plugindir} -lovrada_zandrel_eeprom -lovrada2_sensor_modules")
endif()
configure_file(cmake/zandrel-eeprom.pc.in zandrel-eeprom.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/zandrel-eeprom.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)
include(CMakePackageConfigHelpers)
configure_file(cmake/zandrel-eeprom-config.cmake.in zandrel-eeprom-config.cmake @ONLY)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/zandrel-eeprom-config-version.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/zandrel-eeprom-config.cmake ${PROJECT_BINARY_DIR}/zandrel-eeprom-config-version.cmake
  DESTINATION ${ZANDREL_INSTALL_CMAKEDIR} COMPONENT dev)

# The licence and the changelog in Debian's places, for every component.
set(zandrel_packages zandrel-inspect libzandrel-eeprom-dev)
set(zandrel_changelog ${PROJECT_BINARY_DIR}/doc/changelog.gz)
add_custom_command(OUTPUT ${zandrel_changelog}
  COMMAND ${CMAKE_COMMAND} -DINPUT=${PROJECT_SOURCE_DIR}/cmake/debian/changelog -DOUTPUT=${zandrel_changelog}
    -P ${PROJECT_SOURCE_DIR}/cmake/GzipReproducibly.cmake
  DEPENDS ${PROJECT_SOURCE_DIR}/cmake/debian/changelog ${PROJECT_SOURCE_DIR}/cmake/GzipReproducibly.cmake
  COMMENT "Compressing the Debian changelog"
  VERBATIM)
add_custom_target(zandrel_changelog ALL DEPENDS ${zandrel_changelog})
set(zandrel_doc_package_dev libzandrel-eeprom-dev)
set(zandrel_doc_package_plugin zandrel-inspect)
set(zandrel_doc_package_tool zandrel-inspect)
foreach(component plugin tool dev)
  set(package ${zandrel_doc_package_${component}})
  install(FILES ${PROJECT_SOURCE_DIR}/cmake/debian/copyright ${zandrel_changelog}
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
endforeach()

if(TARGET zandrel-inspect)
  # The host stand-in (and the log stand-in) go with the tool, which links
  # them; an ARM build has no tool and installs neither.
  install(TARGETS ovrada2_sensor_modules LIBRARY DESTINATION ${ZANDREL_INSTALL_PLUGINDIR} COMPONENT tool)
  if(ZANDREL_LIBLOG_STANDIN)
    install(TARGETS log LIBRARY DESTINATION ${ZANDREL_INSTALL_PLUGINDIR} COMPONENT tool)
  endif()
  # The tool links the plug-in's objects too, and with them the log library,
  # found in the same folder.
  set_target_properties(zandrel-inspect PROPERTIES
    INSTALL_RPATH "$ORIGIN/${plugindir_from_bindir}"
    BUILD_WITH_INSTALL_RPATH ON
    INSTALL_RPATH_USE_LINK_PATH OFF)
  # The one folder where the tool looks for the plug-in, relative to its
  # own (the code that looks is in zandrel_inspect_unit); the build tree
  # mirrors it beside the built tool.
  target_compile_definitions(zandrel_inspect_unit PRIVATE
    ZANDREL_INSPECT_PLUGIN_INSTALLED="${plugindir_from_bindir}")
  get_target_property(zandrel_tool_dir zandrel-inspect BINARY_DIR)
  zandrel_link_imports(${zandrel_tool_dir}/${plugindir_from_bindir} PLUGIN)
  install(TARGETS zandrel-inspect RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tool)
  install(FILES samples/qorin.bin samples/velta.bin DESTINATION ${ZANDREL_INSTALL_DATADIR}/samples COMPONENT tool)
  if(EXISTS ${PROJECT_SOURCE_DIR}/limits/default.toml)
    install(FILES limits/default.toml DESTINATION ${ZANDREL_INSTALL_DATADIR}/limits COMPONENT tool)
  endif()

  # The man page, from the tool's own --help and cmake/zandrel-inspect.h2m
  # (the examples as a list, the exit statuses), gzipped as Debian has it.
  # help2man runs the program through the shell unquoted, so it is given
  # a name without the build folder, which may hold spaces, run from the
  # tool's folder.
  find_program(ZANDREL_HELP2MAN help2man)
  if(ZANDREL_HELP2MAN)
    set(man_page ${PROJECT_BINARY_DIR}/man/zandrel-inspect.1)
    add_custom_command(OUTPUT ${man_page}.gz
      COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
      COMMAND ${ZANDREL_HELP2MAN} --no-info --section 1
        --name "run the zandrel EEPROM plug-in on module images as the camera host does"
        --version-string ${PROJECT_VERSION}
        --include ${PROJECT_SOURCE_DIR}/cmake/zandrel-inspect.h2m
        --output ${man_page} ./$<TARGET_FILE_NAME:zandrel-inspect>
      COMMAND ${CMAKE_COMMAND} -DINPUT=${man_page} -DOUTPUT=${man_page}.gz
        -P ${PROJECT_SOURCE_DIR}/cmake/GzipReproducibly.cmake
      WORKING_DIRECTORY $<TARGET_FILE_DIR:zandrel-inspect>
      DEPENDS zandrel-inspect ${PROJECT_SOURCE_DIR}/cmake/zandrel-inspect.h2m
        ${PROJECT_SOURCE_DIR}/cmake/GzipReproducibly.cmake
      COMMENT "Writing the zandrel-inspect man page"
      VERBATIM)
    add_custom_target(zandrel_inspect_man ALL DEPENDS ${man_page}.gz)
    install(FILES ${man_page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tool)
  else()
    message(STATUS "zandrel-inspect man page: not generated, help2man is not installed")
  endif()
endif()

# `cpack -G DEB` on a host build: two packages, installed under /usr.
#   zandrel-inspect         components tool and plugin
#   libzandrel-eeprom-dev   component dev; depends on zandrel-inspect, which
#                           holds the plug-in its files name
# dpkg-shlibdeps works out what zandrel-inspect depends on from the files
# themselves (libc6, libstdc++6, libpng16-16, android-liblog where Debian's
# liblog was linked); the plug-in's own folder is found through the
# RUNPATH. lintian checks both (tests/package).
if(TARGET zandrel-inspect)
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGE_NAME zandrel-eeprom)
  set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
  set(CPACK_PACKAGE_CONTACT "zandrel camera calibration engineers <camera-calibration@zandrel.example.com>")
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_ALL tool plugin dev)
  set(CPACK_COMPONENTS_GROUPING ONE_PER_GROUP)
  set(CPACK_STRIP_FILES ON)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://zandrel.example.com/camera/zandrel-eeprom")

  set(CPACK_DEBIAN_INSPECT_PACKAGE_NAME zandrel-inspect)
  set(CPACK_DEBIAN_INSPECT_PACKAGE_SECTION devel)
  set(CPACK_DEBIAN_INSPECT_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_DEV_PACKAGE_NAME libzandrel-eeprom-dev)
  set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
  set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "zandrel-inspect (= ${PROJECT_VERSION})")
  set(CPACK_DEBIAN_INSPECT_DESCRIPTION "runs the zandrel EEPROM plug-in on camera module images
zandrel-inspect plays the camera host for the calibration plug-in of the
QORIN and VELTA camera modules: it loads the plug-in built for this
machine, runs one camera start per EEPROM image and reports the module,
the calibrations offered, the autofocus words, the white-balance ratios
and the lens-shading correction, as text, JSON, CSV, pictures and an HTML
lot report.")
  set(CPACK_DEBIAN_DEV_DESCRIPTION "zandrel EEPROM calibration plug-in (development files)
The C headers of the calibration plug-in of the QORIN and VELTA camera
modules (the host records, the EEPROM map, the operation table), with a
pkg-config file and a CMake package configuration that link the plug-in
built for this machine, as zandrel-inspect installs it.")
  include(CPack)
  cpack_add_component_group(inspect)
  cpack_add_component_group(dev)
  cpack_add_component(tool GROUP inspect)
  cpack_add_component(plugin GROUP inspect)
  cpack_add_component(dev GROUP dev)
endif()
