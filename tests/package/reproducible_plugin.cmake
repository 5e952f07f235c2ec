# SPDX-License-Identifier: Apache-2.0
# Builds the plug-in from two copies of its sources in different folders,
# the second one's name holding a space, and fails unless the two files are
# the same bytes (run as `cmake -P`):
#   -DSOURCE=... -DWORK=... -DGENERATOR=... -DBUILD_TYPE=... [-DTOOLCHAIN=...]
#   -DC_COMPILER=... -DCXX_COMPILER=...
# The plug-in needs only these parts of the tree with tests, tools and
# benchmarks off.
set(parts CMakeLists.txt cmake include platform src)
file(REMOVE_RECURSE "${WORK}")
set(files "")
foreach(copy "one/zandrel-eeprom" "two and a space/checkout")
  set(tree "${WORK}/${copy}")
  foreach(part IN LISTS parts)
    if(IS_DIRECTORY "${SOURCE}/${part}")
      file(COPY "${SOURCE}/${part}" DESTINATION "${tree}")
    else()
      file(COPY "${SOURCE}/${part}" DESTINATION "${tree}")
    endif()
  endforeach()
  set(args -S "${tree}" -B "${tree}/build" -G "${GENERATOR}" "-DCMAKE_BUILD_TYPE=${BUILD_TYPE}"
    -DZANDREL_BUILD_TESTS=OFF -DZANDREL_BUILD_TOOLS=OFF "-DCMAKE_C_COMPILER=${C_COMPILER}"
    "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}")
  if(TOOLCHAIN)
    list(APPEND args "-DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN}")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} ${args} OUTPUT_QUIET ERROR_VARIABLE err RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "configure in ${tree} failed:\n${err}")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} --build "${tree}/build" --target ovrada_zandrel_eeprom
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "build in ${tree} failed:\n${out}${err}")
  endif()
  list(APPEND files "${tree}/build/src/libovrada_zandrel_eeprom.so")
endforeach()
list(GET files 0 first)
list(GET files 1 second)
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${first}" "${second}" RESULT_VARIABLE differ)
if(differ)
  message(FATAL_ERROR "the plug-in built in\n  ${first}\nand in\n  ${second}\ndiffers "
    "(compare `readelf -wi`, `readelf -d` and `readelf -n` of the two)")
endif()
file(SHA256 "${first}" sum)
message(STATUS "the same plug-in from both folders: sha256 ${sum}")
