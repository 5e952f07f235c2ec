// SPDX-License-Identifier: Apache-2.0
// The lens-shading battery: a seeded battery of plane rescales (listed
// modes, sizes in the host's range, any 32-bit sizes), renormalisations and
// whole calibrations, with NaN, infinities, subnormals, zeros and negative
// gains among the inputs. Every output bit goes into one FNV-1a 64 hash,
// whose value every build must give: the one committed in
// lsc_digest.expected beside this file.
//
// Which NaN an invalid operation produces is the one thing the two targets
// may legitimately disagree on (x86 makes the negative default NaN, ARM the
// positive one), so every NaN is hashed as one value; all other bits count.
//
// One battery, run by the digest test (lsc_digest_test.cpp, through the
// linked library) and by the device's conformance test
// (tests/conformance, through the library it opens as the host does).
#ifndef ZANDREL_TESTS_LSC_BATTERY_H
#define ZANDREL_TESTS_LSC_BATTERY_H

#include <cstdint>
#include <string>

#include "zandrel_eeprom.h"

// The three exported functions the battery calls.
struct LscEntryPoints {
    void (*rescale)(const float* src, float* dst, int32_t width, int32_t height);
    void (*normalize)(rolloff_table* table);
    void (*calibrate)(calib_context* ctx);
};

struct LscBatteryDigest {
    uint64_t rescales;
    uint64_t normalisations;
    uint64_t calibrations;
    uint64_t all; // FNV-1a 64 of the three, each little-endian
};

LscBatteryDigest run_lsc_battery(const LscEntryPoints& lsc);

// "LSC-DIGEST <16 hex digits>", as lsc_digest.expected holds it.
std::string lsc_digest_line(const LscBatteryDigest& digest);

#endif
