# SPDX-License-Identifier: Apache-2.0
# zandrel_describe_plugin_build(FILE)
# Writes what the CMake build compiles and links the plug-in with, one
# "key value" line per item, in the terms of Android.bp's properties, for
# android_bp_test. Read from the targets themselves (sources, include
# folders, per-file options, link options and libraries, language standards,
# linker language) and from the flag lists of cmake/ZandrelFlags.cmake that
# those targets are compiled with; build options (warnings as errors,
# sanitizers) are not part of the plug-in and are left out.
function(zandrel_describe_plugin_build file)
  set(objects zandrel_objects)
  set(library ovrada_zandrel_eeprom)
  get_target_property(src_dir ${objects} SOURCE_DIR)
  set(lines "")

  get_target_property(output_name ${library} OUTPUT_NAME)
  if(NOT output_name)
    set(output_name ${library})
  endif()
  string(APPEND lines "name ${CMAKE_SHARED_LIBRARY_PREFIX}${output_name}\n")

  get_target_property(sources ${objects} SOURCES)
  foreach(source IN LISTS sources)
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${src_dir} OUTPUT_VARIABLE path)
    file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${path})
    string(APPEND lines "srcs ${relative}\n")
    # Soong has no per-file flags, so any such property is a difference.
    foreach(property COMPILE_OPTIONS COMPILE_FLAGS COMPILE_DEFINITIONS INCLUDE_DIRECTORIES)
      get_source_file_property(value ${path} DIRECTORY ${src_dir} ${property})
      if(value)
        string(APPEND lines "source_flags ${relative} ${property} ${value}\n")
      endif()
    endforeach()
  endforeach()

  # Folders the library passes on to its users (Soong's export_include_dirs)
  # and those only its own sources see (local_include_dirs).
  get_target_property(include_dirs ${objects} INCLUDE_DIRECTORIES)
  get_target_property(exported_dirs ${library} INTERFACE_INCLUDE_DIRECTORIES)
  foreach(dir IN LISTS include_dirs)
    file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${dir})
    if(dir IN_LIST exported_dirs)
      string(APPEND lines "export_include_dirs ${relative}\n")
    else()
      string(APPEND lines "local_include_dirs ${relative}\n")
    endif()
  endforeach()

  get_target_property(defines ${objects} COMPILE_DEFINITIONS)
  foreach(flag IN LISTS ZANDREL_COMMON_FLAGS)
    string(APPEND lines "cflags ${flag}\n")
  endforeach()
  if(defines)
    foreach(define IN LISTS defines)
      string(APPEND lines "cflags -D${define}\n")
    endforeach()
  endif()
  # The flags of 32-bit ARM builds, whatever this build's target.
  foreach(flag IN LISTS ZANDREL_ARM_FLAGS)
    string(APPEND lines "arm_cflags ${flag}\n")
  endforeach()
  foreach(flag IN LISTS ZANDREL_PLUGIN_CXX_FLAGS)
    string(APPEND lines "cppflags ${flag}\n")
  endforeach()
  foreach(flag IN LISTS ZANDREL_PLUGIN_C_FLAGS)
    string(APPEND lines "conlyflags ${flag}\n")
  endforeach()

  # Standards as Soong names them; CMake's default for the extensions is on.
  set(c_std_plain c)
  set(c_std_gnu gnu)
  set(cpp_std_plain c++)
  set(cpp_std_gnu gnu++)
  foreach(lang_key C:c_std CXX:cpp_std)
    string(REPLACE ":" ";" pair ${lang_key})
    list(GET pair 0 lang)
    list(GET pair 1 key)
    get_target_property(standard ${objects} ${lang}_STANDARD)
    get_target_property(extensions ${objects} ${lang}_EXTENSIONS)
    if(extensions OR extensions MATCHES "NOTFOUND")
      string(APPEND lines "${key} ${${key}_gnu}${standard}\n")
    else()
      string(APPEND lines "${key} ${${key}_plain}${standard}\n")
    endif()
  endforeach()

  # Linked by the C driver: no C++ runtime, Soong's stl "none".
  get_target_property(linker_language ${library} LINKER_LANGUAGE)
  if(linker_language STREQUAL "C")
    string(APPEND lines "stl none\n")
  else()
    string(APPEND lines "stl linked-as-${linker_language}\n")
  endif()

  get_target_property(link_options ${library} LINK_OPTIONS)
  get_directory_property(directory_link_options DIRECTORY ${src_dir} LINK_OPTIONS)
  foreach(option IN LISTS link_options)
    if(option IN_LIST directory_link_options)
      continue()
    elseif(option MATCHES "^-Wl,--version-script=(.*)$")
      file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${CMAKE_MATCH_1})
      string(APPEND lines "version_script ${relative}\n")
    else()
      string(APPEND lines "ldflags ${option}\n")
    endif()
  endforeach()

  # Libraries by their Android names: the host stand-in stands for the
  # vendor tree's libovrada2_sensor_modules, android::log for liblog.
  get_target_property(libraries ${library} LINK_LIBRARIES)
  foreach(lib IN LISTS libraries)
    if(lib STREQUAL "android::log")
      set(lib log)
    endif()
    string(APPEND lines "shared_libs lib${lib}\n")
  endforeach()

  file(GENERATE OUTPUT ${file} CONTENT "${lines}")
endfunction()
