# SPDX-License-Identifier: Apache-2.0
# Fails when a 32-bit ARM build of the plug-in computes floating point in a
# way that changes bits: in the NEON unit, or with a fused multiply-add.
# Runs on any file, for instance the one Soong produced:
#
#   cmake -DLIBRARY=out/target/product/<device>/vendor/lib/libovrada_zandrel_eeprom.so -P cmake/CheckArmFloatUnit.cmake
#
#   -DLIBRARY=...   the file (required)
#   -DOBJDUMP=...   an objdump that disassembles 32-bit ARM; by default the
#                   first found of arm-linux-gnueabihf-objdump,
#                   arm-linux-gnueabi-objdump, llvm-objdump (the one in the
#                   Android tree's prebuilts/clang works) and objdump
#
# NEON flushes subnormals to zero and gives the default NaN; VFP's
# single-precision instructions work on s registers only. An instruction is
# NEON arithmetic when its type suffixes name f32 and its operands are d or
# q registers with no s register among them (vcvt.f64.f32 d16, s0 is VFP's
# widening, not NEON). VFPv4's vfma, vfms, vfnma and vfnms round once where
# the contract rounds the product first, on any register (vmla and vmls,
# VFP's chained multiply-accumulate, round twice and are not among them).

if(NOT LIBRARY)
  message(FATAL_ERROR "usage: cmake -DLIBRARY=<file> [-DOBJDUMP=<objdump>] -P ${CMAKE_CURRENT_LIST_FILE}")
endif()
if(NOT EXISTS "${LIBRARY}")
  message(FATAL_ERROR "${LIBRARY}: no such file")
endif()
if(NOT OBJDUMP)
  find_program(OBJDUMP NAMES arm-linux-gnueabihf-objdump arm-linux-gnueabi-objdump llvm-objdump objdump)
  if(NOT OBJDUMP)
    message(FATAL_ERROR "no objdump found; pass -DOBJDUMP=<an objdump for 32-bit ARM>")
  endif()
endif()

execute_process(COMMAND ${OBJDUMP} -d -C --no-show-raw-insn ${LIBRARY}
  OUTPUT_VARIABLE text ERROR_VARIABLE error RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${LIBRARY}: ${OBJDUMP} -d failed: ${error}")
endif()

string(REPLACE ";" "," text "${text}")
string(REPLACE "\n" ";" lines "${text}")
set(function "")
set(neon "")
set(fused "")
set(instructions 0)
foreach(line IN LISTS lines)
  if(line MATCHES "^[0-9a-f]+ <(.+)>:$")
    set(function "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^ *[0-9a-f]+:[ \t]+(v[a-z0-9]*(\\.[a-z0-9]+)*)[ \t]+([^@]*)")
    math(EXPR instructions "${instructions} + 1")
    set(mnemonic "${CMAKE_MATCH_1}")
    set(operands "${CMAKE_MATCH_3}")
    string(STRIP "${operands}" operands)
    if(mnemonic MATCHES "^vf(n?)m[as](\\.|$)")
      list(APPEND fused "${function}: ${mnemonic} ${operands}")
    elseif(mnemonic MATCHES "\\.f32" AND operands MATCHES "(^|[ ,{])[dq][0-9]+"
       AND NOT operands MATCHES "(^|[ ,{])s[0-9]+")
      list(APPEND neon "${function}: ${mnemonic} ${operands}")
    endif()
  endif()
endforeach()

# A disassembly with no floating-point instruction at all would prove
# nothing (a wrong tool, an empty file, a file for another processor).
if(instructions EQUAL 0)
  message(FATAL_ERROR "${LIBRARY}: ${OBJDUMP} shows no VFP or NEON instruction (is it a 32-bit ARM file, and does this objdump read ARM?)")
endif()
set(faults "")
if(neon)
  list(LENGTH neon count)
  list(JOIN neon "\n  " listing)
  string(APPEND faults "floating point in the NEON unit (${count} instructions):\n  ${listing}\n")
endif()
if(fused)
  list(LENGTH fused count)
  list(JOIN fused "\n  " listing)
  string(APPEND faults "fused multiply-add (${count} instructions):\n  ${listing}\n")
endif()
if(faults)
  message(FATAL_ERROR "${LIBRARY}: ${faults}")
endif()
message(STATUS "${LIBRARY}: ${instructions} VFP instructions, none of them NEON floating point or a fused multiply-add")
