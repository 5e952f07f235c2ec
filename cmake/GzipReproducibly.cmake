# SPDX-License-Identifier: Apache-2.0
# gzip -9n of one file (run as `cmake -P`): no name and no time stamp in
# the header, so the same input gives the same bytes, as Debian wants its
# man pages and changelogs.
#   -DINPUT=... -DOUTPUT=...
find_program(GZIP gzip REQUIRED)
execute_process(COMMAND ${GZIP} -9nc ${INPUT} OUTPUT_FILE ${OUTPUT} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  file(REMOVE ${OUTPUT})
  message(FATAL_ERROR "gzip -9n ${INPUT} failed")
endif()
