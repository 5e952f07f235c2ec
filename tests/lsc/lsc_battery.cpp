// SPDX-License-Identifier: Apache-2.0
// The lens-shading battery (lsc_battery.h): every output bit into FNV-1a 64.
#include "lsc_battery.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "lsc_support.h"

namespace {

// Draws seeded inputs, runs them through the three entry points and folds what they write into
// FNV-1a hashes, one per group and one over the three group digests. A single Rng passes through
// the groups in turn, so the inputs of each depend on the draws made before it. Adding, dropping
// or reordering a draw therefore changes the digests even when the library is the same.
class Fnv1a64 {
public:
    void byte(uint8_t b)
    {
        hash_ ^= b;
        hash_ *= 0x100000001B3ull;
    }
    void u32(uint32_t v)
    {
        // Low byte first by shifting, so the digest does not depend on the target's byte order.
        for (int i = 0; i < 4; ++i)
            byte(static_cast<uint8_t>(v >> (8 * i)));
    }
    // f != f holds only for NaN, which becomes one pattern. 0.0 and -0.0 compare equal but hash
    // differently, since their bits count.
    void value(float f) { u32(f != f ? 0x7FC00000u : float_bits(f)); }
    uint64_t digest() const { return hash_; }

private:
    uint64_t hash_ = 0xCBF29CE484222325ull;
};

// A gain as the battery draws it: mostly plausible, sometimes hostile.
float draw_gain(Rng& rng)
{
    // The bounds are cumulative: out of 100, 82 plausible, 3 NaN, 2 infinite, 2 subnormal, 4
    // negative, 2 zero, 2 huge and 3 raw patterns (97 .. 99).
    const uint32_t kind = rng.below(100);
    if (kind < 82)
        return rng.uniform(0.25f, 4.0f);
    if (kind < 85)
        return bits_float((rng.below(2) ? 0xFF800000u : 0x7F800000u) | (1u + rng.below(0x7FFFFF))); // any NaN
    if (kind < 87)
        return rng.below(2) ? INFINITY : -INFINITY;
    if (kind < 89)
        return bits_float(1u + rng.below(0x7FFFFF)) * (rng.below(2) ? 1.0f : -1.0f); // subnormal
    if (kind < 93)
        return rng.uniform(-4.0f, 0.0f);
    if (kind < 95)
        return rng.below(2) ? 0.0f : -0.0f;
    if (kind < 97)
        return rng.uniform(-1e30f, 1e30f);
    return bits_float(rng.next32()); // any bit pattern
}

std::vector<float> draw_plane(Rng& rng, bool hostile)
{
    return plane_from([&](int, int) { return hostile ? draw_gain(rng) : rng.uniform(0.25f, 4.0f); });
}

struct Size {
    int32_t width, height;
};

std::vector<Size> battery_sizes(Rng& rng)
{
    std::vector<Size> sizes = {{4208, 3120}, {4144, 2332}, {1024, 576}, {1052, 780}, {4209, 3121},
                               {2104, 1560}, {4208, 2368}, {4144, 2000}, {1024, 600}, {0, 0},
                               {INT_MIN, INT_MIN}, {INT_MAX, INT_MAX}, {-1, 1}};
    // 100 + (0 .. 4317) gives widths 100 .. 4417, and 42 + (0 .. 3271) heights 42 .. 3313, the
    // range the geometry test sweeps.
    for (int i = 0; i < 12; ++i)
        sizes.push_back({static_cast<int32_t>(100 + rng.below(4318)), static_cast<int32_t>(42 + rng.below(3272))});
    for (int i = 0; i < 8; ++i)
        sizes.push_back({static_cast<int32_t>(rng.next32()), static_cast<int32_t>(rng.next32())});
    return sizes;
}

void hash_rescales(Fnv1a64& h, Rng& rng, const LscEntryPoints& lsc)
{
    const std::vector<Size> sizes = battery_sizes(rng);
    for (int p = 0; p < 40; ++p) {
        const std::vector<float> src = draw_plane(rng, p % 2 == 1);
        for (const Size& s : sizes) {
            // Uninitialised on purpose of the loop below: only entries 0 .. 129 are hashed, so the
            // digest is repeatable only if the rescale writes all of those.
            float dst[kPlaneEntries];
            lsc.rescale(src.data(), dst, s.width, s.height);
            for (int k = 0; k < kModeEntries; ++k)
                h.value(dst[k]);
        }
    }
}

void hash_normalisations(Fnv1a64& h, Rng& rng, const LscEntryPoints& lsc)
{
    for (int n = 0; n < 200; ++n) {
        rolloff_table t;
        t.header = rng.next32();
        const bool hostile = n % 3 == 0;
        for (int c = 0; c < kPlanes; ++c)
            for (int k = 0; k < kPlaneEntries; ++k)
                t.plane[c][k] = hostile ? draw_gain(rng) : rng.uniform(0.25f, 4.0f);
        lsc.normalize(&t);
        // The header is random and hashed too, so a normalisation that touched it would show.
        h.u32(t.header);
        for (int c = 0; c < kPlanes; ++c)
            for (int k = 0; k < kPlaneEntries; ++k)
                h.value(t.plane[c][k]);
    }
}

// The whole record: the words the calibration may write as values, all
// other words as they are.
void hash_record(Fnv1a64& h, const TuneRecord& record)
{
    // Built once, on the first call, with one flag per 32-bit word. A range of offset 8 and size 8
    // sets flags 2 and 3.
    static const std::vector<bool> writable = [] {
        std::vector<bool> w(LSC_TUNE_MIN_SIZE / 4, false);
        for (const auto& range : calibration_writable_ranges())
            for (size_t i = range.first; i < range.first + range.second; i += 4)
                w[i / 4] = true;
        return w;
    }();
    const uint8_t* bytes = const_cast<TuneRecord&>(record).bytes();
    for (size_t word = 0; word < LSC_TUNE_MIN_SIZE / 4; ++word) {
        uint32_t v;
        std::memcpy(&v, bytes + 4 * word, 4);
        // Outside the writable ranges even NaN patterns are hashed bit for bit, so a stray write
        // there cannot hide behind the NaN folding.
        if (writable[word])
            h.value(bits_float(v));
        else
            h.u32(v);
    }
}

void hash_calibrations(Fnv1a64& h, Rng& rng, const LscEntryPoints& lsc)
{
    const std::vector<Size> sizes = battery_sizes(rng);
    for (int n = 0; n < 24; ++n) {
        const int style = n % 4; // 0, 1: plausible; 2: hostile gains; 3: raw bytes
        // The record has its own seed and takes nothing from the shared generator.
        TuneRecord record(1000 + static_cast<uint64_t>(n));
        std::vector<uint8_t> eeprom(EEPROM_MIN_SIZE);
        for (uint8_t& b : eeprom)
            b = static_cast<uint8_t>(rng.next() >> 56);
        if (style < 3) {
            record.fill_golden([&](int, int) {
                return style == 2 ? draw_gain(rng) * 4095.0f : std::floor(rng.uniform(2000.0f, 7000.0f));
            });
            record.fill_rolloff([&](int, int, int) { return style == 2 ? draw_gain(rng) : rng.uniform(0.8f, 3.0f); });
        }
        // Replaces the random image drawn above with zeros plus a mesh of 2000 .. 6999. The random
        // bytes are still drawn for every style.
        if (style < 2)
            eeprom = eeprom_with_mesh([&](int, int) { return static_cast<uint16_t>(2000 + rng.below(5000)); });
        // There are 33 sizes and 7 shares no factor with 33, so the 24 runs use 24 different list
        // positions: n = 5 takes 35 % 33 = 2, 1024x576.
        const Size s = sizes[(7 * static_cast<size_t>(n)) % sizes.size()];
        calib_context ctx{};
        ctx.eeprom_buf = eeprom.data();
        ctx.lsc_tune_ptr = record.get();
        ctx.output_width = s.width;
        ctx.output_height = s.height;
        lsc.calibrate(&ctx);
        hash_record(h, record);
        // Runs 0, 6, 12 and 18, of styles 0 and 2. The second call starts from the tables the
        // first one left.
        if (n % 6 == 0) { // a second call on the same record
            lsc.calibrate(&ctx);
            hash_record(h, record);
        }
    }
}

} // namespace

LscBatteryDigest run_lsc_battery(const LscEntryPoints& lsc)
{
    Fnv1a64 rescales, normalisations, calibrations, all;
    Rng rng(0x5A4E4452454Cull);
    hash_rescales(rescales, rng, lsc);
    hash_normalisations(normalisations, rng, lsc);
    hash_calibrations(calibrations, rng, lsc);
    // Chains the digests in this order, which is part of the combined value.
    for (uint64_t part : {rescales.digest(), normalisations.digest(), calibrations.digest()})
        for (int i = 0; i < 8; ++i)
            all.byte(static_cast<uint8_t>(part >> (8 * i)));
    return {rescales.digest(), normalisations.digest(), calibrations.digest(), all.digest()};
}

std::string lsc_digest_line(const LscBatteryDigest& digest)
{
    char line[64];
    std::snprintf(line, sizeof line, "LSC-DIGEST %016llx", static_cast<unsigned long long>(digest.all));
    return line;
}
