# What `cmake --install` puts on an engineer's machine, and the Debian
# package of it (`cpack -G DEB`):
#
#   bin/zandrel-inspect                        the inspection tool
#   <libdir>/zandrel-eeprom/host/              the plug-in built for this machine, the
#                                              host stand-in it imports from (and the
#                                              log stand-in where Debian's liblog is absent)
#   include/zandrel-eeprom/*.h                 the public C headers
#   <libdir>/pkgconfig/zandrel-eeprom.pc
#   share/zandrel-eeprom/samples/              the sample EEPROM images
#   share/zandrel-eeprom/limits/default.toml   the default limits, where the tool has them
#   share/man/man1/zandrel-inspect.1           generated from --help with help2man
#
# The plug-in and the stand-ins are private to the tool, so they live in
# their own folder, which the tool's RUNPATH and its plug-in lookup name
# relative to the tool's own folder: the installed tree works wherever it is
# put. Being one level below <libdir>/zandrel-eeprom, the folder is not one
# that CPack gives ldconfig calls for (the loader never searches it, and the
# package needs no maintainer scripts).
include(GNUInstallDirs)

set(ZANDREL_INSTALL_PLUGINDIR ${CMAKE_INSTALL_LIBDIR}/zandrel-eeprom/host)
set(ZANDREL_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/zandrel-eeprom)
set(ZANDREL_PLUGIN_FILE_NAME
  ${CMAKE_SHARED_LIBRARY_PREFIX}ovrada_zandrel_eeprom${CMAKE_SHARED_LIBRARY_SUFFIX})
# "../lib/zandrel-eeprom/host" from bin/, whatever the prefix is at install time.
file(RELATIVE_PATH plugindir_from_bindir
  /prefix/${CMAKE_INSTALL_BINDIR} /prefix/${ZANDREL_INSTALL_PLUGINDIR})
file(RELATIVE_PATH ZANDREL_PC_PREFIX_FROM_PCDIR /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)

# Off the device, the plug-in finds its liblog beside itself or, Debian's, in
# the folder it was linked from (/usr/lib/<triplet>/android, which the loader
# does not search); the host stand-in is already loaded by the tool that
# opens it. On the device the linker's vendor folder holds them all.
if(NOT ANDROID)
  set_target_properties(ovrada_zandrel_eeprom ovrada2_sensor_modules PROPERTIES
    INSTALL_RPATH "$ORIGIN"
    INSTALL_RPATH_USE_LINK_PATH ON)
endif()
install(TARGETS ovrada_zandrel_eeprom ovrada2_sensor_modules
  LIBRARY DESTINATION ${ZANDREL_INSTALL_PLUGINDIR})
if(ZANDREL_LIBLOG_STANDIN)
  install(TARGETS log LIBRARY DESTINATION ${ZANDREL_INSTALL_PLUGINDIR})
endif()

install(FILES
  include/zandrel_calib_context.h
  include/zandrel_eeprom.h
  include/zandrel_eeprom_map.h
  include/zandrel_rolloff.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/zandrel-eeprom)
configure_file(cmake/zandrel-eeprom.pc.in zandrel-eeprom.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/zandrel-eeprom.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

if(TARGET zandrel-inspect)
  # The tool links the plug-in's objects too, and with them the log library
  # (Debian's lives in a folder the loader does not search).
  set_target_properties(zandrel-inspect PROPERTIES
    INSTALL_RPATH "$ORIGIN/${plugindir_from_bindir}"
    INSTALL_RPATH_USE_LINK_PATH ON)
  # Where the installed tool looks for the plug-in, relative to its folder.
  target_compile_definitions(zandrel_inspect_unit PRIVATE
    ZANDREL_INSPECT_PLUGIN_INSTALLED="${plugindir_from_bindir}")
  install(TARGETS zandrel-inspect RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES samples/qorin.bin samples/velta.bin DESTINATION ${ZANDREL_INSTALL_DATADIR}/samples)
  if(EXISTS ${PROJECT_SOURCE_DIR}/limits/default.toml)
    install(FILES limits/default.toml DESTINATION ${ZANDREL_INSTALL_DATADIR}/limits)
  endif()

  # The man page, from the tool's own --help.
  find_program(ZANDREL_HELP2MAN help2man)
  if(ZANDREL_HELP2MAN)
    set(man_page ${PROJECT_BINARY_DIR}/man/zandrel-inspect.1)
    add_custom_command(OUTPUT ${man_page}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
      COMMAND ${ZANDREL_HELP2MAN} --no-info --section 1
        --name "run the zandrel EEPROM plug-in on module images as the camera host does"
        --version-string ${PROJECT_VERSION}
        --output ${man_page} $<TARGET_FILE:zandrel-inspect>
      DEPENDS zandrel-inspect
      COMMENT "Writing the zandrel-inspect man page"
      VERBATIM)
    add_custom_target(zandrel_inspect_man ALL DEPENDS ${man_page})
    install(FILES ${man_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  else()
    message(STATUS "zandrel-inspect man page: not generated, help2man is not installed")
  endif()
endif()

# `cpack -G DEB`: one package of the tool and everything above, installed
# under /usr. dpkg-shlibdeps works out the Debian packages it depends on
# from the files themselves (libc6, libstdc++6, libpng16-16, android-liblog
# where Debian's liblog was linked); the plug-in's own folder is found
# through the RUNPATH.
if(TARGET zandrel-inspect)
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGE_NAME zandrel-inspect)
  set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Runs the zandrel EEPROM calibration plug-in on camera module images and reports what it did")
  set(CPACK_PACKAGE_DESCRIPTION
    "zandrel-inspect plays the camera host for the calibration plug-in of the QORIN and VELTA camera modules: it loads the plug-in built for this machine, runs one camera start per EEPROM image and reports the module, the calibrations offered, the autofocus words, the white-balance ratios and the lens-shading correction. The package also holds the plug-in's C headers, a pkg-config file and sample images.")
  set(CPACK_PACKAGE_CONTACT "zandrel camera calibration engineers")
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION devel)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_STRIP_FILES ON)
  include(CPack)
endif()
