// SPDX-License-Identifier: Apache-2.0
// Renormalisation of one rolloff table through the exported function: one
// minimum over entries 0 to 129 of the four planes, starting at 1.0, found
// with an ordered strict comparison in the order entry by entry, planes 0,
// 3, 1, 2; then every one of those 520 entries times the rounded
// reciprocal. Entries 130 to 220 and the header word hold values that would
// change every result if they were read as gains.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <vector>

#include "lsc_support.h"
#include "records.h"

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr uint32_t kHeader = 0x3C23D70Au; // 0.01 as a float

// Entries 130 .. 220: small and negative gains that must never count.
float tail_value(int c, int k)
{
    return (k + c) % 2 == 0 ? 0.001f : -5.0f;
}

struct Table {
    float v[kPlanes][kModeEntries];
};

class NormalizeTest : public ::testing::Test {
protected:
    // Fills entries 0 .. 129 from `in`, runs the normalisation and returns
    // entries 0 .. 129; checks that no other byte of the table or of the
    // guards around it changed.
    Table normalize(const Table& in)
    {
        Guarded<rolloff_table> table;
        table->header = kHeader;
        for (int c = 0; c < kPlanes; ++c) {
            for (int k = 0; k < kModeEntries; ++k)
                table->plane[c][k] = in.v[c][k];
            for (int k = kModeEntries; k < kPlaneEntries; ++k)
                table->plane[c][k] = tail_value(c, k);
        }
        table.snapshot();
        zandrel_normalize_rolloff_table(table.get());

        std::vector<zandrel_host::Span> mode_entries;
        for (int c = 0; c < kPlanes; ++c)
            mode_entries.push_back({offsetof(rolloff_table, plane) + sizeof(float) * kPlaneEntries * c,
                                    sizeof(float) * kModeEntries});
        EXPECT_TRUE(table.changed_outside(mode_entries).empty());

        Table out;
        for (int c = 0; c < kPlanes; ++c)
            for (int k = 0; k < kModeEntries; ++k)
                out.v[c][k] = table->plane[c][k];
        return out;
    }

    // Entries uniform in [lo, hi), seeded.
    static Table random_table(uint64_t seed, float lo, float hi)
    {
        Rng rng(seed);
        Table t;
        for (int c = 0; c < kPlanes; ++c)
            for (int k = 0; k < kModeEntries; ++k)
                t.v[c][k] = rng.uniform(lo, hi);
        return t;
    }
};

struct ScaleCase {
    const char* name;
    int plane, entry;
    float smallest;
    float factor; // a power of two: every product is exact
};

// One entry below all others, anywhere in the 520: all four planes are
// scaled by the same factor, so that entry becomes 1.
const ScaleCase kScaleCases[] = {
    {"0.5 in plane 0, entry 0", 0, 0, 0.5f, 2.0f},
    {"0.5 in plane 2, entry 64", 2, 64, 0.5f, 2.0f},
    {"0.25 in plane 3, entry 129 (the last one read)", 3, 129, 0.25f, 4.0f},
    {"0.125 in plane 1, entry 7", 1, 7, 0.125f, 8.0f},
    {"2^-20 in plane 0, entry 100", 0, 100, 0x1p-20f, 0x1p20f},
};

TEST_F(NormalizeTest, OneSmallEntryScalesAllFourPlanes)
{
    for (const ScaleCase& s : kScaleCases) {
        SCOPED_TRACE(s.name);
        Table in = random_table(5, 1.0f, 4.0f);
        in.v[s.plane][s.entry] = s.smallest;
        const Table out = normalize(in);
        for (int c = 0; c < kPlanes; ++c)
            for (int k = 0; k < kModeEntries; ++k)
                ASSERT_EQ(float_bits(out.v[c][k]), float_bits(in.v[c][k] * s.factor)) << "plane " << c << " entry " << k;
        EXPECT_EQ(out.v[s.plane][s.entry], 1.0f);
    }
}

// The minimum starts at 1.0: a table whose gains are all 1 or more,
// infinity included, is multiplied by exactly 1.
TEST_F(NormalizeTest, GainsOfOneOrMoreStayBitForBit)
{
    Table in = random_table(6, 1.0f, 100.0f);
    in.v[0][0] = 1.0f;
    in.v[3][129] = 1.0f;
    in.v[1][50] = kInf;
    in.v[2][51] = FLT_MAX;
    in.v[2][52] = 1.0000001f;
    const Table out = normalize(in);
    for (int c = 0; c < kPlanes; ++c)
        for (int k = 0; k < kModeEntries; ++k)
            ASSERT_EQ(float_bits(out.v[c][k]), float_bits(in.v[c][k])) << "plane " << c << " entry " << k;
}

// A factor of exactly 1 is still multiplied in: the multiplication quiets a
// signalling NaN (payload kept, quiet bit set), so a renormalisation that
// skipped a factor of 1 would hand the host a signalling NaN.
TEST_F(NormalizeTest, FactorOfOneStillQuietsSignallingNans)
{
    static const struct {
        const char* name;
        int plane, entry;
        uint32_t in, out;
    } kCases[] = {
        {"positive signalling NaN, first read", 0, 0, kUnwrittenBits, 0x7FE5A5A5u},
        {"negative signalling NaN, last read", 2, 129, 0xFFA5A5A5u, 0xFFE5A5A5u},
        {"smallest signalling payload", 1, 64, 0x7F800001u, 0x7FC00001u},
    };
    for (const auto& s : kCases) {
        SCOPED_TRACE(s.name);
        Table in = random_table(8, 1.0f, 4.0f);
        in.v[s.plane][s.entry] = bits_float(s.in);
        const Table out = normalize(in);
        EXPECT_EQ(float_bits(out.v[s.plane][s.entry]), s.out);
        EXPECT_EQ(float_bits(out.v[3][3]), float_bits(in.v[3][3]));
    }
}

struct SpecialCase {
    const char* name;
    int plane, entry;
    float value;
};

// NaN never compares less and +inf never is less, so neither becomes the
// minimum, wherever it lies; NaN stays NaN, +inf stays +inf, and the other
// entries are scaled by the factor of their own minimum (0.5 here).
const SpecialCase kSpecialCases[] = {
    {"NaN first read (plane 0, entry 0)", 0, 0, std::numeric_limits<float>::quiet_NaN()},
    {"NaN last read (plane 2, entry 129)", 2, 129, std::numeric_limits<float>::quiet_NaN()},
    {"negative NaN", 3, 10, -std::numeric_limits<float>::quiet_NaN()},
    {"+inf first read", 0, 0, kInf},
    {"+inf in plane 1", 1, 77, kInf},
};

TEST_F(NormalizeTest, NanAndInfinityAreNeverTheMinimum)
{
    for (const SpecialCase& s : kSpecialCases) {
        SCOPED_TRACE(s.name);
        Table in = random_table(7, 0.5f, 4.0f);
        in.v[1][1] = 0.5f;
        in.v[s.plane][s.entry] = s.value;
        const Table out = normalize(in);
        for (int c = 0; c < kPlanes; ++c)
            for (int k = 0; k < kModeEntries; ++k) {
                if (c == s.plane && k == s.entry)
                    EXPECT_TRUE(same_value(out.v[c][k], s.value));
                else
                    ASSERT_EQ(float_bits(out.v[c][k]), float_bits(in.v[c][k] * 2.0f)) << "plane " << c << " entry " << k;
            }
    }
}

// A minimum of +0 makes the factor +inf: positive entries become +inf,
// zero entries NaN (0 times infinity); NaN stays NaN.
TEST_F(NormalizeTest, ZeroMinimumGivesInfinityAndNan)
{
    Table in = random_table(8, 0.5f, 4.0f);
    in.v[2][30] = 0.0f;
    in.v[0][90] = 0.0f;
    in.v[3][3] = std::numeric_limits<float>::quiet_NaN();
    in.v[1][4] = kInf;
    const Table out = normalize(in);
    for (int c = 0; c < kPlanes; ++c)
        for (int k = 0; k < kModeEntries; ++k) {
            SCOPED_TRACE(testing::Message() << "plane " << c << " entry " << k);
            if (in.v[c][k] == 0.0f || std::isnan(in.v[c][k]))
                EXPECT_TRUE(std::isnan(out.v[c][k]));
            else
                EXPECT_EQ(out.v[c][k], kInf);
        }
}

// A positive minimum so small that its reciprocal overflows (a subnormal
// below 1 / FLT_MAX) gives the factor +inf as well: the minimum itself
// comes out +inf, not 1.
TEST_F(NormalizeTest, SubnormalMinimumOverflowsTheFactor)
{
    Table in = random_table(9, 0.5f, 4.0f);
    in.v[1][60] = 1e-39f;
    const Table out = normalize(in);
    for (int c = 0; c < kPlanes; ++c)
        for (int k = 0; k < kModeEntries; ++k)
            ASSERT_EQ(out.v[c][k], kInf) << "plane " << c << " entry " << k;
}

// -inf is less than everything: it becomes the minimum and the factor is
// 1 / -inf = -0. Finite entries come out as zeros of the opposite sign,
// infinities and NaN as NaN. (In a calibration this is what a negative
// gain meets where the unit gain is 0 and the ratio +inf.)
TEST_F(NormalizeTest, NegativeInfinityMinimumZeroesTheTable)
{
    Table in = random_table(15, -2.0f, 4.0f);
    in.v[2][70] = -kInf;
    in.v[0][1] = kInf;
    const Table out = normalize(in);
    for (int c = 0; c < kPlanes; ++c)
        for (int k = 0; k < kModeEntries; ++k) {
            const float v = in.v[c][k];
            if (std::isinf(v))
                ASSERT_TRUE(std::isnan(out.v[c][k])) << "plane " << c << " entry " << k;
            else
                ASSERT_EQ(float_bits(out.v[c][k]), float_bits(v < 0.0f ? 0.0f : -0.0f))
                    << "plane " << c << " entry " << k;
        }
}

// A negative minimum gives a negative factor: every entry changes sign and
// the most negative one comes out close to +1.
TEST_F(NormalizeTest, NegativeMinimumFlipsEverySign)
{
    Table in = random_table(10, -2.0f, 4.0f);
    in.v[3][100] = -3.0f;
    const Table out = normalize(in);
    for (int c = 0; c < kPlanes; ++c)
        for (int k = 0; k < kModeEntries; ++k) {
            SCOPED_TRACE(testing::Message() << "plane " << c << " entry " << k);
            ASSERT_NE(in.v[c][k], 0.0f);
            EXPECT_NE(std::signbit(out.v[c][k]), std::signbit(in.v[c][k]));
            EXPECT_NEAR(out.v[c][k], in.v[c][k] / -3.0, 1e-6);
        }
    EXPECT_NEAR(out.v[3][100], 1.0, 6e-8);
}

struct MinimumCase {
    const char* name;
    uint32_t bits; // the minimum
    float comes_out;
};

// m times the rounded 1/m is 1.0 or the float just below it, never above.
const MinimumCase kMinimumCases[] = {
    {"0.5", 0x3F000000u, 1.0f},
    {"0.3", 0x3E99999Au, 1.0f},
    {"0.75", 0x3F400000u, 1.0f},
    {"FLT_MIN", 0x00800000u, 1.0f},
    {"0.99999994", 0x3F7FFFFFu, 1.0f},
    {"0.500311315", 0x3F001467u, 0.99999994f},
    {"0.300000191", 0x3E9999A0u, 0.99999994f},
    {"0.0010000004", 0x3A831272u, 0.99999994f},
};

TEST_F(NormalizeTest, SmallestEntryComesOutOneOrJustBelow)
{
    for (const MinimumCase& m : kMinimumCases) {
        SCOPED_TRACE(m.name);
        Table in = random_table(11, 1.0f, 2.0f);
        in.v[2][33] = bits_float(m.bits);
        EXPECT_EQ(float_bits(normalize(in).v[2][33]), float_bits(m.comes_out));
    }
    // And for seeded minima over many binades.
    Rng rng(12);
    int below = 0;
    for (int n = 0; n < 300; ++n) {
        Table in = random_table(13 + n, 1.0f, 2.0f);
        const int c = static_cast<int>(rng.below(kPlanes));
        const int k = static_cast<int>(rng.below(kModeEntries));
        const float m = std::ldexp(rng.uniform(0.5f, 1.0f), -static_cast<int>(rng.below(100)));
        in.v[c][k] = m;
        const float out = normalize(in).v[c][k];
        ASSERT_TRUE(out == 1.0f || out == 0.99999994f) << "minimum " << m << " gives " << out;
        below += out != 1.0f;
    }
    EXPECT_GT(below, 0);
}

struct ZeroCase {
    const char* name;
    struct Zero {
        int plane, entry;
        float value;
    } zeros[2];
    float factor; // +inf or -inf
};

// +0 and -0 compare equal, so the first zero met stays the minimum and its
// sign decides the factor's sign: 1 / +0 = +inf, 1 / -0 = -inf. That is the
// only place where the order of reading shows: entry by entry, and within
// an entry plane 0, 3, 1, 2.
const ZeroCase kZeroCases[] = {
    {"-0 in plane 3 before +0 in plane 1", {{3, 20, -0.0f}, {1, 20, 0.0f}}, -kInf},
    {"+0 in plane 3 before -0 in plane 1", {{3, 20, 0.0f}, {1, 20, -0.0f}}, kInf},
    {"-0 in plane 0 before +0 in plane 3", {{0, 21, -0.0f}, {3, 21, 0.0f}}, -kInf},
    {"+0 in plane 1 before -0 in plane 2", {{1, 22, 0.0f}, {2, 22, -0.0f}}, kInf},
    {"-0 in plane 2 at entry 40 before +0 in plane 0 at entry 41", {{2, 40, -0.0f}, {0, 41, 0.0f}}, -kInf},
    {"+0 in plane 3 at entry 0 before -0 in plane 0 at entry 129", {{3, 0, 0.0f}, {0, 129, -0.0f}}, kInf},
};

TEST_F(NormalizeTest, FirstZeroReadDecidesTheSignOfInfinity)
{
    for (const ZeroCase& z : kZeroCases) {
        SCOPED_TRACE(z.name);
        Table in = random_table(14, 0.5f, 4.0f);
        for (const ZeroCase::Zero& zero : z.zeros)
            in.v[zero.plane][zero.entry] = zero.value;
        const Table out = normalize(in);
        for (int c = 0; c < kPlanes; ++c)
            for (int k = 0; k < kModeEntries; ++k) {
                SCOPED_TRACE(testing::Message() << "plane " << c << " entry " << k);
                if (in.v[c][k] == 0.0f)
                    EXPECT_TRUE(std::isnan(out.v[c][k]));
                else
                    EXPECT_EQ(out.v[c][k], z.factor);
            }
    }
}

} // namespace
