# SPDX-License-Identifier: Apache-2.0
# Checks the built plug-in file with readelf (run as `cmake -P`):
#   -DREADELF=... -DLIBRARY=... -DEXPECTED_EXPORTS=a;b;... -DEXPECTED_NEEDED=x;y;...
#   [-DSANITIZED=ON]  a sanitizer build: its runtimes (and the C++ runtime
#                     they bring) are left out of the DT_NEEDED comparison,
#                     and so is libc: the runtime, listed first, defines the
#                     libc functions it intercepts (malloc, free, strcmp), so
#                     --as-needed may find libc unneeded
#   [-DFLOAT_ABI=soft|hard]  an ARM build: the float ABI the ELF header must
#                     name (soft for the armeabi-v7a calling convention)
# The export list and the DT_NEEDED list must match exactly (DT_NEEDED in
# order); the SONAME must be the file's unversioned name; the library must be
# linked with a build id, immediate binding and RELRO.

function(fail what)
  message(FATAL_ERROR "${LIBRARY}: ${what}")
endfunction()

execute_process(COMMAND ${READELF} --wide --dyn-syms ${LIBRARY}
  OUTPUT_VARIABLE syms RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  fail("readelf --dyn-syms failed")
endif()
# Defined global or weak symbols: "Num: Value Size Type Bind Vis Ndx Name".
set(exports "")
string(REPLACE "\n" ";" lines "${syms}")
foreach(line IN LISTS lines)
  if(line MATCHES "^ *[0-9]+: +[0-9a-f]+ +[0-9]+ +[A-Z_]+ +(GLOBAL|WEAK|GNU_UNIQUE) +[A-Z]+ +([0-9]+|ABS) +([^ @]+)(@.*)?$")
    list(APPEND exports "${CMAKE_MATCH_3}")
    if(CMAKE_MATCH_4)
      fail("exported name '${CMAKE_MATCH_3}${CMAKE_MATCH_4}' carries a version tag")
    endif()
  endif()
endforeach()
list(SORT exports)
set(expected_exports ${EXPECTED_EXPORTS})
list(SORT expected_exports)
if(NOT exports STREQUAL expected_exports)
  fail("exports are\n  ${exports}\nexpected\n  ${expected_exports}")
endif()

execute_process(COMMAND ${READELF} --wide --dynamic ${LIBRARY}
  OUTPUT_VARIABLE dyn RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  fail("readelf --dynamic failed")
endif()
string(REGEX MATCHALL "\\(NEEDED\\)[^[]*\\[[^]]+\\]" needed_entries "${dyn}")
set(needed "")
foreach(entry IN LISTS needed_entries)
  string(REGEX REPLACE ".*\\[([^]]+)\\]" "\\1" name "${entry}")
  if(SANITIZED AND name MATCHES "^lib(asan|ubsan|tsan|stdc\\+\\+|gcc_s)\\.so")
    continue()
  endif()
  list(APPEND needed "${name}")
endforeach()
set(expected_needed ${EXPECTED_NEEDED})
if(SANITIZED)
  list(REMOVE_ITEM needed libc.so.6)
  list(REMOVE_ITEM expected_needed libc.so.6)
endif()
if(NOT needed STREQUAL expected_needed)
  fail("DT_NEEDED is\n  ${needed}\nexpected\n  ${expected_needed}")
endif()

get_filename_component(file_name ${LIBRARY} NAME)
if(NOT dyn MATCHES "\\(SONAME\\)[^[]*\\[${file_name}\\]")
  fail("SONAME is not ${file_name}")
endif()
# GNU readelf prints "(FLAGS_1) Flags: NOW", llvm-readelf "(FLAGS_1) NOW".
if(NOT dyn MATCHES "BIND_NOW" OR NOT dyn MATCHES "\\(FLAGS_1\\)[^\n]*NOW")
  fail("not linked with -z now")
endif()

execute_process(COMMAND ${READELF} --wide --program-headers --notes ${LIBRARY}
  OUTPUT_VARIABLE headers RESULT_VARIABLE rc)
if(NOT headers MATCHES "GNU_RELRO")
  fail("no RELRO segment")
endif()
if(NOT headers MATCHES "NT_GNU_BUILD_ID")
  fail("no build id")
endif()
if(FLOAT_ABI)
  execute_process(COMMAND ${READELF} --file-header ${LIBRARY}
    OUTPUT_VARIABLE header RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0 OR NOT header MATCHES "Flags: +(0x[0-9a-fA-F]+)")
    fail("readelf --file-header gives no flags")
  endif()
  # e_flags: EF_ARM_ABI_FLOAT_SOFT 0x200, EF_ARM_ABI_FLOAT_HARD 0x400 (GNU
  # readelf also spells them out, llvm-readelf does not).
  set(flags ${CMAKE_MATCH_1})
  math(EXPR soft "(${flags} >> 9) & 1")
  math(EXPR hard "(${flags} >> 10) & 1")
  if(NOT FLOAT_ABI MATCHES "^(soft|hard)$")
    fail("FLOAT_ABI must be soft or hard, not '${FLOAT_ABI}'")
  endif()
  if(NOT ${FLOAT_ABI} OR (soft AND hard))
    fail("ELF header flags ${flags} do not name the ${FLOAT_ABI}-float ABI alone")
  endif()
endif()
message(STATUS "${file_name}: ${exports}; needs ${needed}")
