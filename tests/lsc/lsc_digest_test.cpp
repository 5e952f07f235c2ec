// Cross-target determinism: a seeded battery of plane rescales (listed
// modes, sizes in the host's range, any 32-bit sizes), renormalisations and
// whole calibrations, with NaN, infinities, subnormals, zeros and negative
// gains among the inputs. Every output bit goes into one FNV-1a 64 hash,
// written as "LSC-DIGEST <16 hex digits>" to lsc_digest.txt in the working
// directory (CTest runs the test in its build directory), so that the x86-64
// and the ARM build can be compared, and compared on every leg with the
// digest committed in lsc_digest.expected beside this file: a change of
// output bits fails the test itself, even when both targets change alike.
// A change that is meant to alter the bits updates that file in the same
// commit.
//
// Which NaN an invalid operation produces is the one thing the two targets
// may legitimately disagree on (x86 makes the negative default NaN, ARM the
// positive one), so every NaN is hashed as one value; all other bits count.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "lsc_support.h"

namespace {

class Fnv1a64 {
public:
    void byte(uint8_t b)
    {
        hash_ ^= b;
        hash_ *= 0x100000001B3ull;
    }
    void u32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            byte(static_cast<uint8_t>(v >> (8 * i)));
    }
    void value(float f) { u32(f != f ? 0x7FC00000u : float_bits(f)); }
    uint64_t digest() const { return hash_; }

private:
    uint64_t hash_ = 0xCBF29CE484222325ull;
};

// A gain as the battery draws it: mostly plausible, sometimes hostile.
float draw_gain(Rng& rng)
{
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
    for (int i = 0; i < 12; ++i)
        sizes.push_back({static_cast<int32_t>(100 + rng.below(4318)), static_cast<int32_t>(42 + rng.below(3272))});
    for (int i = 0; i < 8; ++i)
        sizes.push_back({static_cast<int32_t>(rng.next32()), static_cast<int32_t>(rng.next32())});
    return sizes;
}

void hash_rescales(Fnv1a64& h, Rng& rng)
{
    const std::vector<Size> sizes = battery_sizes(rng);
    for (int p = 0; p < 40; ++p) {
        const std::vector<float> src = draw_plane(rng, p % 2 == 1);
        for (const Size& s : sizes) {
            float dst[kPlaneEntries];
            mesh_rolloff_V4_ScaleMesh_latest(src.data(), dst, s.width, s.height);
            for (int k = 0; k < kModeEntries; ++k)
                h.value(dst[k]);
        }
    }
}

void hash_normalisations(Fnv1a64& h, Rng& rng)
{
    for (int n = 0; n < 200; ++n) {
        rolloff_table t;
        t.header = rng.next32();
        const bool hostile = n % 3 == 0;
        for (int c = 0; c < kPlanes; ++c)
            for (int k = 0; k < kPlaneEntries; ++k)
                t.plane[c][k] = hostile ? draw_gain(rng) : rng.uniform(0.25f, 4.0f);
        zandrel_normalize_rolloff_table(&t);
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
        if (writable[word])
            h.value(bits_float(v));
        else
            h.u32(v);
    }
}

void hash_calibrations(Fnv1a64& h, Rng& rng)
{
    const std::vector<Size> sizes = battery_sizes(rng);
    for (int n = 0; n < 24; ++n) {
        const int style = n % 4; // 0, 1: plausible; 2: hostile gains; 3: raw bytes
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
        if (style < 2)
            eeprom = eeprom_with_mesh([&](int, int) { return static_cast<uint16_t>(2000 + rng.below(5000)); });
        const Size s = sizes[(7 * static_cast<size_t>(n)) % sizes.size()];
        calib_context ctx{};
        ctx.eeprom_buf = eeprom.data();
        ctx.lsc_tune_ptr = record.get();
        ctx.output_width = s.width;
        ctx.output_height = s.height;
        zandrel_lensshading_calibration(&ctx);
        hash_record(h, record);
        if (n % 6 == 0) { // a second call on the same record
            zandrel_lensshading_calibration(&ctx);
            hash_record(h, record);
        }
    }
}

TEST(LscDigest, BatteryDigestMatchesTheCommittedDigest)
{
    Fnv1a64 rescales, normalisations, calibrations, all;
    Rng rng(0x5A4E4452454Cull);
    hash_rescales(rescales, rng);
    hash_normalisations(normalisations, rng);
    hash_calibrations(calibrations, rng);
    for (uint64_t part : {rescales.digest(), normalisations.digest(), calibrations.digest()})
        for (int i = 0; i < 8; ++i)
            all.byte(static_cast<uint8_t>(part >> (8 * i)));

    char line[64];
    std::snprintf(line, sizeof line, "LSC-DIGEST %016llx\n", static_cast<unsigned long long>(all.digest()));
    std::printf("rescales %016llx, normalisations %016llx, calibrations %016llx\n%s",
                static_cast<unsigned long long>(rescales.digest()),
                static_cast<unsigned long long>(normalisations.digest()),
                static_cast<unsigned long long>(calibrations.digest()), line);
    std::FILE* file = std::fopen("lsc_digest.txt", "w");
    ASSERT_NE(file, nullptr);
    EXPECT_GT(std::fputs(line, file), 0);
    EXPECT_EQ(std::fclose(file), 0);

    // The build passes the committed line without its newline.
    EXPECT_EQ(std::string(line, std::strlen(line) - 1), ZANDREL_EXPECTED_LSC_DIGEST)
        << "the lens-shading battery gives other bits than tests/lsc/lsc_digest.expected records";
}

} // namespace
