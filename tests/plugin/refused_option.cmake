# SPDX-License-Identifier: Apache-2.0
# Passes when the plug-in's source refuses to compile with OPTION added
# (src/common/float_semantics.h), with a message that names it (run as
# `cmake -P`):
#   -DCOMPILER=... -DFLAGS=a;b;... -DSOURCE=... -DOPTION=... -DNAMED=<text the message must hold>
execute_process(COMMAND ${COMPILER} ${FLAGS} ${OPTION} -fsyntax-only ${SOURCE}
  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
string(REGEX MATCH "error: (#error )?\"libovrada_zandrel_eeprom: " at_error "${out}${err}")
string(FIND "${out}${err}" "${NAMED}" at_name)
if(rc EQUAL 0)
  message(FATAL_ERROR "${SOURCE} compiles with ${OPTION}: it must stop with an #error")
elseif(NOT at_error OR at_name EQUAL -1)
  message(FATAL_ERROR "${SOURCE} fails with ${OPTION}, but not with the #error that names ${NAMED}:\n${out}${err}")
endif()
message(STATUS "${OPTION}: refused")
