// SPDX-License-Identifier: Apache-2.0
// Fuzz target: the mesh rescaler alone, with any output size and any
// source plane.
//
// Every one of the 130 outputs must be written, with the value the plain
// reference (tests/reference) gives (NaN matching any NaN), and nothing
// else. The
// destination is pre-filled with a NaN pattern; an entry that is NaN
// afterwards was either left unwritten, or computed from what the
// destination held, or is a NaN of its own (the source may hold NaN and
// infinity), so then the call is repeated over a second, different pattern
// and both results must agree bit for bit. The destination is the front of
// a 221-entry plane whose entries 130..220 and the guard bytes around it
// must not change (nor be read, under AddressSanitizer); the source ends
// where an inaccessible page begins and must not change. A further run
// rescales in place, source and destination the same plane, and must give
// the same 130 values. When the function reports that its scratch memory
// could not be had, the destination must be exactly as it was.
//
// Input layout (little-endian; past the end, the source keeps a smooth
// default mesh): width (i32), height (i32), then up to 221 source values as
// raw 32-bit patterns.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "fuzz_support.h"
#include "guarded_memory.h"
#include "log_sink.h"
#include "reference.h"
#include "zandrel_eeprom.h"

namespace {

using zfuzz::ByteReader;
using zfuzz::GuardedRecord;
using zfuzz::Span;

constexpr size_t kSource = ROLLOFF_PLANE_ENTRIES;
constexpr size_t kOut = ROLLOFF_MODE_MESH_ENTRIES;
constexpr size_t kPlaneBytes = kSource * sizeof(float);
constexpr size_t kOutBytes = kOut * sizeof(float);

struct Harness {
    // Exactly one plane, against an inaccessible page.
    zandrel_host::GuardedMemory source_memory{kPlaneBytes, zandrel_host::Placement::kAgainstPage};
    float* source = reinterpret_cast<float*>(source_memory.data());
    float source_copy[kSource];
    GuardedRecord plane{kPlaneBytes, {Span{0, kOutBytes}}, {}, 0x66};
    GuardedRecord in_place{kPlaneBytes, {Span{0, kPlaneBytes}}, {}, 0x77};
    float default_source[kSource];

    Harness()
    {
        // A vignetting-like bowl: gains from 1 in the centre to about 2.4.
        for (size_t i = 0; i < kSource; ++i) {
            const float dx = static_cast<float>(static_cast<int>(i % 17) - 8);
            const float dy = static_cast<float>(static_cast<int>(i / 17) - 6);
            default_source[i] = 1.0f + (dx * dx + dy * dy) / 72.0f;
        }
    }
    float* dst() { return reinterpret_cast<float*>(plane.record()); }
};

Harness& harness()
{
    static Harness* h = new Harness;
    return *h;
}

void fill_bits(float* dst, uint32_t bits)
{
    for (size_t i = 0; i < kOut; ++i)
        memcpy(dst + i, &bits, sizeof bits);
}

// One run into the guarded plane, pre-filled with `fill`; the 130 outputs
// go to `out`.
void rescale(Harness& h, int32_t width, int32_t height, uint32_t fill, float* out, bool* failed)
{
    fill_bits(h.dst(), fill);
    h.plane.lock();
    zfuzz::log_sink_reset();
    mesh_rolloff_V4_ScaleMesh_latest(h.source, h.dst(), width, height);
    *failed = zfuzz::log_sink_rescale_failures() > 0;
    ZFUZZ_CHECK(zfuzz::log_sink_lines() == zfuzz::log_sink_rescale_failures());
    h.plane.check();
    memcpy(out, h.dst(), kOutBytes);
    ZFUZZ_CHECK(memcmp(h.source, h.source_copy, kPlaneBytes) == 0);
    if (*failed) {
        float untouched[kOut];
        fill_bits(untouched, fill);
        ZFUZZ_CHECK(memcmp(out, untouched, kOutBytes) == 0);
    }
}

bool holds_nan(const float* values)
{
    for (size_t i = 0; i < kOut; ++i)
        if (values[i] != values[i])
            return true;
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Harness& h = harness();
    ByteReader in(data, size);
    const int32_t width = in.i32();
    const int32_t height = in.i32();
    memcpy(h.source, h.default_source, kPlaneBytes);
    in.take(h.source, kPlaneBytes);
    memcpy(h.source_copy, h.source, kPlaneBytes);

    // Two fills that no computation could mistake for each other: a
    // signalling and a quiet NaN with different payloads.
    constexpr uint32_t kFirstFill = 0x7FA5A5A5u;
    constexpr uint32_t kSecondFill = 0xFFC0FFEEu;
    float first[kOut];
    bool first_failed = false;
    rescale(h, width, height, kFirstFill, first, &first_failed);
    if (!first_failed) {
        float expected[kOut];
        reference::rescale_plane(h.source_copy, expected, width, height);
        ZFUZZ_CHECK(zfuzz::raw_same_values(first, expected, kOut));
    }
    if (!first_failed && holds_nan(first)) {
        float second[kOut];
        bool second_failed = false;
        rescale(h, width, height, kSecondFill, second, &second_failed);
        if (!second_failed)
            ZFUZZ_CHECK(memcmp(first, second, kOutBytes) == 0);
    }

    // In place: the source is taken whole before anything is written.
    float* same = reinterpret_cast<float*>(h.in_place.record());
    memcpy(same, h.source, kPlaneBytes);
    h.in_place.lock();
    zfuzz::log_sink_reset();
    mesh_rolloff_V4_ScaleMesh_latest(same, same, width, height);
    const bool in_place_failed = zfuzz::log_sink_rescale_failures() > 0;
    h.in_place.check();
    ZFUZZ_CHECK(memcmp(same + kOut, h.source + kOut, kPlaneBytes - kOutBytes) == 0);
    if (in_place_failed)
        ZFUZZ_CHECK(memcmp(same, h.source, kOutBytes) == 0);
    else if (!first_failed)
        ZFUZZ_CHECK(memcmp(same, first, kOutBytes) == 0);
    return 0;
}
