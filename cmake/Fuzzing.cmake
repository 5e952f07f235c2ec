# SPDX-License-Identifier: Apache-2.0
# Instrumentation for the libFuzzer targets (ZANDREL_BUILD_FUZZ, the fuzz
# preset: clang, AddressSanitizer and UndefinedBehaviorSanitizer).
#
# The folder that owns a target instruments it, with
# zandrel_fuzz_instrument(TARGET [POINTER_CHECKS_OFF]) for code under test
# and zandrel_fuzz_sanitize(TARGET) for the harnesses' own libraries;
# without ZANDREL_BUILD_FUZZ both do nothing. src/ instruments the
# plug-in's objects, tools/inspect/input the dump reader, platform/host_model is
# sanitized (its guarded memory poisons the host's bytes only when built
# with AddressSanitizer), and fuzz/ builds the harnesses with
# ZANDREL_FUZZ_HARNESS_FLAGS.

if(NOT ZANDREL_BUILD_FUZZ)
  function(zandrel_fuzz_instrument target)
  endfunction()
  function(zandrel_fuzz_sanitize target)
  endfunction()
  return()
endif()

if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "The fuzz targets need clang's libFuzzer: configure with the fuzz preset")
endif()
# The plug-in's objects are instrumented for libFuzzer; every other program
# linked with them would need libFuzzer's runtime.
if(ZANDREL_BUILD_TESTS OR ZANDREL_BUILD_BENCH)
  message(FATAL_ERROR "The fuzz build instruments the plug-in itself: configure it without tests and benchmarks (the fuzz preset does)")
endif()

set(ZANDREL_FUZZ_SANITIZE -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)

# Four of UBSan's checks are left out of the plug-in and the harnesses:
# they guard every load, store and pointer step, more than double the cost
# of the lens-shading path, and report nothing that does not also end in an
# access that AddressSanitizer checks or that faults (the records sit
# between poisoned guards and inaccessible pages). The asan preset runs the
# committed corpus through replay programs with all of UBSan, these four
# included.
set(ZANDREL_FUZZ_UBSAN_SKIPPED -fno-sanitize=null,alignment,object-size,pointer-overflow)

# The harnesses: libFuzzer's main and the same sanitizers. They are
# compiled without comparison tracing: their loops over whole records would
# otherwise cost more than the calls they check.
set(ZANDREL_FUZZ_HARNESS_FLAGS -fsanitize=fuzzer ${ZANDREL_FUZZ_SANITIZE} ${ZANDREL_FUZZ_UBSAN_SKIPPED}
    -fno-sanitize-coverage=trace-cmp)

# Coverage feedback and the sanitizers for code under test. Comparison
# tracing is left out: the plug-in compares against few constants, which
# the harness reaches through its input layout, and the dump reader
# compares every byte with a dozen characters (its fuzzer learns them from
# a dictionary instead).
function(zandrel_fuzz_instrument target)
  cmake_parse_arguments(ARG "POINTER_CHECKS_OFF" "" "" ${ARGN})
  target_compile_options(${target} PRIVATE
    -fsanitize=fuzzer-no-link -fno-sanitize-coverage=trace-cmp ${ZANDREL_FUZZ_SANITIZE})
  if(ARG_POINTER_CHECKS_OFF)
    target_compile_options(${target} PRIVATE ${ZANDREL_FUZZ_UBSAN_SKIPPED})
  endif()
endfunction()

# The sanitizers alone, without coverage feedback: for the host model that
# the harnesses keep their records in.
function(zandrel_fuzz_sanitize target)
  target_compile_options(${target} PRIVATE ${ZANDREL_FUZZ_SANITIZE} ${ZANDREL_FUZZ_UBSAN_SKIPPED})
endfunction()
