# Fails when the 32-bit ARM plug-in does floating-point arithmetic in the
# NEON unit (run as `cmake -P`):
#   -DOBJDUMP=... -DLIBRARY=...
# NEON flushes subnormals to zero and gives the default NaN, so such code
# would change bits; VFP's single-precision instructions work on s
# registers only. An instruction is NEON arithmetic when its type suffixes
# name f32 and its operands are d or q registers with no s register among
# them (vcvt.f64.f32 d16, s0 is VFP's widening, not NEON).

execute_process(COMMAND ${OBJDUMP} -d -C --no-show-raw-insn ${LIBRARY}
  OUTPUT_VARIABLE text ERROR_VARIABLE error RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${LIBRARY}: ${OBJDUMP} -d failed: ${error}")
endif()

string(REPLACE ";" "," text "${text}")
string(REPLACE "\n" ";" lines "${text}")
set(function "")
set(found "")
set(instructions 0)
foreach(line IN LISTS lines)
  if(line MATCHES "^[0-9a-f]+ <(.+)>:$")
    set(function "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^ *[0-9a-f]+:[ \t]+(v[a-z0-9]*(\\.[a-z0-9]+)*)[ \t]+([^@]*)")
    math(EXPR instructions "${instructions} + 1")
    set(mnemonic "${CMAKE_MATCH_1}")
    set(operands "${CMAKE_MATCH_3}")
    if(mnemonic MATCHES "\\.f32" AND operands MATCHES "(^|[ ,{])[dq][0-9]+"
       AND NOT operands MATCHES "(^|[ ,{])s[0-9]+")
      string(STRIP "${operands}" operands)
      list(APPEND found "${function}: ${mnemonic} ${operands}")
    endif()
  endif()
endforeach()

# A disassembly with no floating-point instruction at all would prove
# nothing (a wrong tool, an empty file).
if(instructions EQUAL 0)
  message(FATAL_ERROR "${LIBRARY}: ${OBJDUMP} shows no VFP or NEON instruction")
endif()
if(found)
  list(JOIN found "\n  " listing)
  message(FATAL_ERROR "${LIBRARY}: floating point in the NEON unit:\n  ${listing}")
endif()
