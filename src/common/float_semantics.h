// SPDX-License-Identifier: Apache-2.0
// Floating point as the contract has it (IEEE 754 single and double,
// rounding to nearest, every product rounded before it is added, no
// flush of subnormals), held by the source itself, whatever options the
// integrator's build adds. The build's own options (cmake/ZandrelFlags.cmake,
// Android.bp: -ffp-contract=off, -fno-fast-math, and on 32-bit ARM no
// vectoriser) are a second line; a vendor tree's global flags can undo
// them, these cannot be undone:
//
//   contraction   every product that an addition or subtraction takes is
//                 a zandrel::product(), and a + a a zandrel::twice() (GCC
//                 turns a + a into a product). With clang each goes on
//                 through an empty asm that holds it in a floating-point
//                 register, so no multiply-add is left to fuse: under
//                 -ffp-contract=fast clang fuses in the back end, past
//                 `#pragma STDC FP_CONTRACT OFF` and `#pragma clang fp
//                 contract(off)`, and no macro tells the mode. GCC honours
//                 `#pragma GCC optimize ("fp-contract=off")`, which
//                 ZANDREL_FLOAT_CODE_BEGIN / _END give every function
//                 between them; there the products stay plain (an asm
//                 would also cost GCC VFP's vmla, which rounds the product
//                 first and is not fused). A product that nothing is added
//                 to cannot be fused and is written plainly (the host's
//                 vector unit forms those four at a time).
//   NEON          on 32-bit ARM the NEON unit flushes subnormals to zero
//                 and gives the default NaN. ZANDREL_FLOAT_CODE_BEGIN /
//                 _END also put every function between them under clang's
//                 target("no-neon"), so that neither vectoriser (nor
//                 -mcpu tuning that sends scalar floats to NEON) can use
//                 it; the VFP unit stays. GCC needs nothing: it does not
//                 vectorise floating point for NEON unless
//                 -funsafe-math-optimizations is on, which stops the build
//                 below.
//   the rest      options that change values and that the source cannot
//                 undo stop the build here, with the option and the
//                 reason.
//
// Every plug-in source that computes in floating point includes this
// header after its system headers and before the project's own, and
// brackets its code with ZANDREL_FLOAT_CODE_BEGIN and _END. clang's
// separate -fno-signed-zeros, -freciprocal-math, -fapprox-func,
// -fno-honor-nans, -fno-honor-infinities (and -funsafe-math-optimizations,
// which gives the first three) announce themselves by no macro, and clang
// 14 supports `#pragma float_control` on no ARM target: the device's
// conformance test (tests/conformance) is what catches them.
#ifndef ZANDREL_COMMON_FLOAT_SEMANTICS_H
#define ZANDREL_COMMON_FLOAT_SEMANTICS_H

#if defined(__FAST_MATH__)
#error "libovrada_zandrel_eeprom: built with -ffast-math (or -Ofast, or clang's -ffp-model=fast, which imply it). It lets the compiler assume that no NaN, infinity or signed zero occurs, reassociate sums and replace divisions by reciprocals, and GCC links crtfastmath.o, which sets flush-to-zero for the whole process: the rolloff tables would no longer get the tested bits. Remove the option for this module (Android.bp does not set it: look in the product's or the device's global cflags)."
#endif

#if defined(__FINITE_MATH_ONLY__) && __FINITE_MATH_ONLY__
#error "libovrada_zandrel_eeprom: built with -ffinite-math-only. The lens-shading arithmetic meets NaN and infinities by design (a unit gain of 0 gives +inf or NaN, and the minimum search must never take them), and the option lets the compiler assume they never occur. Remove the option for this module."
#endif

#if defined(__GNUC__) && !defined(__clang__) && defined(__GCC_IEC_559) && __GCC_IEC_559 == 0
#error "libovrada_zandrel_eeprom: GCC reports that arithmetic is not IEEE 754 (__GCC_IEC_559 is 0): one of -funsafe-math-optimizations, -freciprocal-math, -fno-signed-zeros, -fassociative-math with them, -ffinite-math-only or -fsingle-precision-constant is on. Each lets GCC change results (a division by a reciprocal, -0.0 as +0.0, double constants as float, and NEON vector arithmetic on 32-bit ARM, which flushes subnormals). Remove the option for this module."
#endif

#if defined(__FLT_EVAL_METHOD__) && __FLT_EVAL_METHOD__ != 0
#error "libovrada_zandrel_eeprom: float arithmetic is evaluated with excess precision (FLT_EVAL_METHOD is not 0, as with x87's -mfpmath=387): products and sums would be rounded to float only when stored. Build with SSE arithmetic (-mfpmath=sse) or for the device's ARM."
#endif

#if defined(__clang__) && defined(__arm__)
#define ZANDREL_FLOAT_CODE_BEGIN _Pragma("clang attribute push(__attribute__((target(\"no-neon\"))), apply_to = function)")
#define ZANDREL_FLOAT_CODE_END _Pragma("clang attribute pop")
#elif defined(__GNUC__) && !defined(__clang__)
#define ZANDREL_FLOAT_CODE_BEGIN _Pragma("GCC push_options") _Pragma("GCC optimize (\"fp-contract=off\")")
#define ZANDREL_FLOAT_CODE_END _Pragma("GCC pop_options")
#else
#define ZANDREL_FLOAT_CODE_BEGIN
#define ZANDREL_FLOAT_CODE_END
#endif

// Clang holds each product (and a + a) with the empty asm below; GCC's
// functions between ZANDREL_FLOAT_CODE_BEGIN and _END are compiled with
// fp-contract=off whatever the command line says, which GCC honours in
// every pass that fuses (and GCC's chained multiply-accumulate on VFP,
// vmla and vmls, which rounds the product first, stays available).
#if defined(__clang__)
#define ZANDREL_HOLD_PRODUCTS 1
#else
#define ZANDREL_HOLD_PRODUCTS 0
#endif

// ZANDREL_HOLD_FLOAT(v) / ZANDREL_HOLD_DOUBLE(v): v as it is, rounded to
// its type, in a register of the floating-point unit that holds that type
// (an s register or a d register of VFP on 32-bit ARM, an SSE register on
// x86, a SIMD and floating-point register on AArch64), or in memory
// elsewhere. The asm is empty and not volatile: it costs no instruction,
// and the compiler may still move or merge it, but it cannot look through
// it.
#if defined(__arm__) && defined(__ARM_FP) && (__ARM_FP & 4) && (__ARM_FP & 8)
#define ZANDREL_HOLD_FLOAT(v) __asm__("" : "+t"(v))
#define ZANDREL_HOLD_DOUBLE(v) __asm__("" : "+w"(v))
#elif defined(__aarch64__)
#define ZANDREL_HOLD_FLOAT(v) __asm__("" : "+w"(v))
#define ZANDREL_HOLD_DOUBLE(v) __asm__("" : "+w"(v))
#elif (defined(__x86_64__) || defined(__i386__)) && defined(__SSE2__)
#define ZANDREL_HOLD_FLOAT(v) __asm__("" : "+x"(v))
#define ZANDREL_HOLD_DOUBLE(v) __asm__("" : "+x"(v))
#else
#define ZANDREL_HOLD_FLOAT(v) __asm__("" : "+m"(v))
#define ZANDREL_HOLD_DOUBLE(v) __asm__("" : "+m"(v))
#endif

namespace zandrel {

ZANDREL_FLOAT_CODE_BEGIN

// v as computed, a value the compiler cannot see into: what produced it
// is never merged with what uses it.
inline float held(float v)
{
    ZANDREL_HOLD_FLOAT(v);
    return v;
}

inline double held(double v)
{
    ZANDREL_HOLD_DOUBLE(v);
    return v;
}

// a * b rounded to single (double) precision, a value that no later
// addition or subtraction is fused with.
inline float product(float a, float b)
{
    return ZANDREL_HOLD_PRODUCTS ? held(a * b) : a * b;
}

inline double product(double a, double b)
{
    return ZANDREL_HOLD_PRODUCTS ? held(a * b) : a * b;
}

// a + a rounded: GCC rewrites a + a as a * 2, which it would then fuse with
// a following subtraction (vfnms on ARM) under fp-contract=fast, and a sum
// that overflows in a + a need not in the fused form.
inline float twice(float a)
{
    return ZANDREL_HOLD_PRODUCTS ? held(a + a) : a + a;
}

inline double twice(double a)
{
    return ZANDREL_HOLD_PRODUCTS ? held(a + a) : a + a;
}

ZANDREL_FLOAT_CODE_END

} // namespace zandrel

#endif
