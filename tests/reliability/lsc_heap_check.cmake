# SPDX-License-Identifier: Apache-2.0
# Heap profile of the lens-shading calibration, counted by valgrind's
# memcheck: the program runs CALIBRATIONS calibrations, then none; the
# difference must be exactly eight 1140-byte blocks per calibration, all
# freed, and nothing else; neither run may have a memcheck error (an
# uninitialised value, an invalid access) or a leak.
#
#   cmake -DPROGRAM=<lsc_heap_profile> -DCALIBRATIONS=<n> -P lsc_heap_check.cmake
find_program(VALGRIND valgrind)
if(NOT VALGRIND)
  message("valgrind is not installed; test skipped")
  return()
endif()

set(kBlocksPerCalibration 8)
set(kBlockBytes 1140)

# Runs the program under memcheck with n calibrations and sets
# <prefix>_allocs, _frees, _bytes, _in_use_bytes, _in_use_blocks and
# _grids (the number of malloc(1140) calls).
function(profile n prefix)
  execute_process(
    COMMAND ${VALGRIND} --tool=memcheck --trace-malloc=yes --leak-check=full
            --errors-for-leak-kinds=definite,indirect --error-exitcode=97 ${PROGRAM} ${n}
    RESULT_VARIABLE result
    OUTPUT_VARIABLE out
    ERROR_VARIABLE err)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "memcheck failed (exit ${result}) with ${n} calibrations:\n${out}\n${err}")
  endif()
  if(NOT err MATCHES "total heap usage: ([0-9,]+) allocs, ([0-9,]+) frees, ([0-9,]+) bytes allocated")
    message(FATAL_ERROR "no heap summary in valgrind's output:\n${err}")
  endif()
  foreach(i 1 2 3)
    string(REPLACE "," "" v${i} "${CMAKE_MATCH_${i}}")
  endforeach()
  set(${prefix}_allocs ${v1} PARENT_SCOPE)
  set(${prefix}_frees ${v2} PARENT_SCOPE)
  set(${prefix}_bytes ${v3} PARENT_SCOPE)
  if(err MATCHES "in use at exit: ([0-9,]+) bytes in ([0-9,]+) blocks")
    string(REPLACE "," "" bytes "${CMAKE_MATCH_1}")
    string(REPLACE "," "" blocks "${CMAKE_MATCH_2}")
  else()
    message(FATAL_ERROR "no in-use summary in valgrind's output:\n${err}")
  endif()
  set(${prefix}_in_use_bytes ${bytes} PARENT_SCOPE)
  set(${prefix}_in_use_blocks ${blocks} PARENT_SCOPE)
  string(REGEX MATCHALL "malloc\\(${kBlockBytes}\\)" grids "${err}")
  list(LENGTH grids count)
  set(${prefix}_grids ${count} PARENT_SCOPE)
endfunction()

profile(0 base)
profile(${CALIBRATIONS} run)

math(EXPR allocs "${run_allocs} - ${base_allocs}")
math(EXPR frees "${run_frees} - ${base_frees}")
math(EXPR bytes "${run_bytes} - ${base_bytes}")
math(EXPR grids "${run_grids} - ${base_grids}")
math(EXPR want_blocks "${CALIBRATIONS} * ${kBlocksPerCalibration}")
math(EXPR want_bytes "${want_blocks} * ${kBlockBytes}")
message("${CALIBRATIONS} calibrations: ${allocs} allocs, ${frees} frees, ${bytes} bytes, "
        "${grids} of ${kBlockBytes} bytes; at exit ${run_in_use_bytes} bytes in ${run_in_use_blocks} blocks "
        "(baseline ${base_allocs} allocs, ${base_in_use_bytes} bytes in ${base_in_use_blocks} blocks at exit)")

set(problems "")
if(NOT allocs EQUAL want_blocks)
  string(APPEND problems "  ${allocs} allocations, expected ${want_blocks}\n")
endif()
if(NOT grids EQUAL want_blocks)
  string(APPEND problems "  ${grids} allocations of ${kBlockBytes} bytes, expected ${want_blocks}\n")
endif()
if(NOT bytes EQUAL want_bytes)
  string(APPEND problems "  ${bytes} bytes allocated, expected ${want_bytes}\n")
endif()
if(NOT frees EQUAL want_blocks)
  string(APPEND problems "  ${frees} frees, expected ${want_blocks}\n")
endif()
if(NOT run_in_use_bytes EQUAL base_in_use_bytes OR NOT run_in_use_blocks EQUAL base_in_use_blocks)
  string(APPEND problems "  ${run_in_use_bytes} bytes in ${run_in_use_blocks} blocks in use at exit, "
                         "expected ${base_in_use_bytes} in ${base_in_use_blocks} as without calibrations\n")
endif()
if(problems)
  message(FATAL_ERROR "the lens-shading calibration's heap use is not eight ${kBlockBytes}-byte blocks per call:\n${problems}")
endif()
