# SPDX-License-Identifier: Apache-2.0
# Fails unless `bpfmt -d FILE` prints nothing (run as `cmake -P`):
#   -DBPFMT=... -DFILE=...
if(NOT BPFMT)
  message(STATUS "bpfmt is not installed (Debian's blueprint-tools)")
  return()
endif()
execute_process(COMMAND ${BPFMT} -d ${FILE} OUTPUT_VARIABLE diff ERROR_VARIABLE error RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT diff STREQUAL "")
  message(FATAL_ERROR "${FILE} is not as bpfmt writes it (bpfmt -w ${FILE}):\n${diff}${error}")
endif()
