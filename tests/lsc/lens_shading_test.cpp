// SPDX-License-Identifier: Apache-2.0
// The whole lens-shading calibration on a tuning record that ends where an
// unmapped page begins and an EEPROM image of exactly 4288 bytes: hand-worked
// ratio meshes (1, 0.5, +inf, NaN, 0), the bytes it must leave alone, a
// second call on the same record, missing pointers, and a comparison with the
// plain reference (tests/reference) on the same inputs.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "log_capture.h"
#include "lsc_support.h"
#include "reference.h"

namespace {

constexpr int kTables = LSC_ROLLOFF_TABLE_COUNT;
constexpr float kInf = std::numeric_limits<float>::infinity();

// What the calibration should leave in the record's gains.
struct Outcome {
    float golden[kPlanes][kPlaneEntries];
    float rolloff[kTables][kPlanes][kModeEntries];
};

uint16_t eeprom_gain(const std::vector<uint8_t>& eeprom, int c, int i)
{
    const size_t at = EEPROM_LSC_PLANE0_OFFSET + EEPROM_LSC_PLANE_BYTES * c + 2 * i;
    return static_cast<uint16_t>(eeprom[at] | eeprom[at + 1] << 8);
}

// The calibration as the plain reference (tests/reference) has it, on a
// copy of the record: the unit mesh and the divided golden table rescaled,
// golden over unit, every rolloff table multiplied and then scaled by the
// reciprocal of its smallest entry (at most 1, NaN and +inf passed over).
std::unique_ptr<Outcome> reference_outcome(const std::vector<uint8_t>& eeprom, const TuneRecord& record,
                                           int32_t width, int32_t height)
{
    std::vector<uint8_t> copy = record.snapshot();
    reference::lens_shading_calibration(eeprom.data(), copy.data(), width, height);
    TuneRecord expected;
    std::memcpy(expected.bytes(), copy.data(), copy.size());
    auto out = std::make_unique<Outcome>();
    for (int c = 0; c < kPlanes; ++c)
        for (int i = 0; i < kPlaneEntries; ++i)
            out->golden[c][i] = expected.golden(c, i);
    for (int n = 0; n < kTables; ++n)
        for (int c = 0; c < kPlanes; ++c)
            for (int k = 0; k < kModeEntries; ++k)
                out->rolloff[n][c][k] = expected.rolloff(n, c, k);
    return out;
}

// Entries of the record that differ from the expected outcome (NaN matches
// any NaN).
int mismatches(const Outcome& expected, const TuneRecord& record)
{
    int n = 0;
    for (int c = 0; c < kPlanes; ++c)
        for (int i = 0; i < kPlaneEntries; ++i)
            if (!same_value(record.golden(c, i), expected.golden[c][i])) {
                if (n++ == 0)
                    ADD_FAILURE() << "golden plane " << c << " entry " << i << ": " << record.golden(c, i)
                                  << " instead of " << expected.golden[c][i];
            }
    for (int t = 0; t < kTables; ++t)
        for (int c = 0; c < kPlanes; ++c)
            for (int k = 0; k < kModeEntries; ++k)
                if (!same_value(record.rolloff(t, c, k), expected.rolloff[t][c][k])) {
                    if (n++ == 0)
                        ADD_FAILURE() << "table " << t << " plane " << c << " entry " << k << ": "
                                      << record.rolloff(t, c, k) << " instead of " << expected.rolloff[t][c][k];
                }
    return n;
}

// A context whose host bytes hold a pattern; the operation must change none
// of it.
struct Context {
    std::unique_ptr<calib_context> ctx = std::make_unique<calib_context>();
    std::vector<uint8_t> before;

    Context(const uint8_t* eeprom, void* record, int32_t width, int32_t height)
    {
        std::memset(ctx.get(), 0x5C, sizeof *ctx);
        ctx->eeprom_buf = eeprom;
        ctx->lsc_tune_ptr = record;
        ctx->wb_golden_ptr = nullptr;
        ctx->af_tune_ptr = nullptr;
        ctx->output_width = width;
        ctx->output_height = height;
        const uint8_t* p = reinterpret_cast<const uint8_t*>(ctx.get());
        before.assign(p, p + sizeof *ctx);
    }
    bool unchanged() const { return std::memcmp(before.data(), ctx.get(), sizeof *ctx) == 0; }
};

// Runs the calibration on the record and checks what every run must give:
// nothing outside the golden table's planes and entries 0 .. 129 of the
// rolloff tables' planes changed, the context unchanged, no log line.
void calibrate(TuneRecord& record, const std::vector<uint8_t>& eeprom, int32_t width, int32_t height)
{
    const std::vector<uint8_t> before = record.snapshot();
    Context context(eeprom.data(), record.get(), width, height);
    clear_captured_log();
    zandrel_lensshading_calibration(context.ctx.get());
    EXPECT_TRUE(changed_outside(before, record.bytes(), calibration_writable_ranges()).empty());
    EXPECT_TRUE(context.unchanged());
    EXPECT_TRUE(captured_texts().empty());
}

struct SizeCase {
    const char* name;
    int32_t width, height;
};

const SizeCase kSizes[] = {
    {"4208x3120", 4208, 3120}, {"4144x2332", 4144, 2332}, {"1024x576", 1024, 576},
    {"1052x780", 1052, 780},   {"unlisted 2000x1500", 2000, 1500}, {"INT_MIN x 5", INT_MIN, 5},
};

struct IdentityCase {
    const char* name;
    float (*golden)(int c, int i);
    uint16_t (*eeprom)(int c, int i);
    bool golden_becomes_one;
};

// The golden table equal value for value to the EEPROM mesh: both rescales
// give the same planes, every ratio is exactly 1.
uint16_t varied_gain(int c, int i)
{
    return static_cast<uint16_t>(1000 + (i * 7919 + c * 104729) % 60000);
}

const IdentityCase kIdentityCases[] = {
    {"all 4095", [](int, int) { return 4095.0f; }, [](int, int) { return uint16_t{4095}; }, true},
    {"golden equal to the EEPROM mesh", [](int c, int i) { return static_cast<float>(varied_gain(c, i)); },
     varied_gain, false},
};

TEST(LensShading, RatioOfOneLeavesGainsOfOneOrMoreBitForBit)
{
    for (const IdentityCase& id : kIdentityCases) {
        for (const SizeCase& size : kSizes) {
            SCOPED_TRACE(testing::Message() << id.name << ", " << size.name);
            TuneRecord record(3);
            record.fill_golden(id.golden);
            Rng rng(4);
            record.fill_rolloff([&](int, int, int k) { return k % 13 == 0 ? 1.0f : rng.uniform(1.0f, 3.0f); });
            record.set_rolloff(5, 2, 17, kInf);
            const std::vector<uint8_t> eeprom = eeprom_with_mesh(id.eeprom);
            const std::vector<uint8_t> before = record.snapshot();

            calibrate(record, eeprom, size.width, size.height);

            // Only the golden table changed: divided by 4095 in all 221
            // entries of every plane.
            std::vector<std::pair<size_t, size_t>> golden_planes;
            for (int c = 0; c < kPlanes; ++c)
                golden_planes.emplace_back(LSC_GOLDEN_TABLE_OFFSET + 4 + 884 * c, 4 * kPlaneEntries);
            EXPECT_TRUE(changed_outside(before, record.bytes(), golden_planes).empty());
            for (int c = 0; c < kPlanes; ++c)
                for (int i = 0; i < kPlaneEntries; ++i) {
                    ASSERT_EQ(float_bits(record.golden(c, i)), float_bits(id.golden(c, i) / 4095.0f))
                        << "golden plane " << c << " entry " << i;
                    if (id.golden_becomes_one) {
                        ASSERT_EQ(float_bits(record.golden(c, i)), float_bits(1.0f));
                    }
                }
        }
    }
}

// With a ratio of exactly 1 each table is scaled by its own smallest entry:
// 0.5 doubles every corrected entry of that table, 0.25 quadruples them.
TEST(LensShading, EachTableIsRenormalisedByItsOwnMinimum)
{
    TuneRecord record(5);
    record.fill_golden([](int, int) { return 4095.0f; });
    Rng rng(6);
    record.fill_rolloff([&](int, int, int) { return rng.uniform(1.0f, 4.0f); });
    for (int n = 0; n < kTables; ++n)
        record.set_rolloff(n, n % kPlanes, (n * 37) % kModeEntries, n % 2 == 0 ? 0.5f : 0.25f);
    const std::vector<uint8_t> before = record.snapshot();
    TuneRecord original(5);
    std::memcpy(original.bytes(), before.data(), before.size());

    calibrate(record, eeprom_with_mesh([](int, int) { return uint16_t{4095}; }), 4208, 3120);

    for (int n = 0; n < kTables; ++n) {
        const float factor = n % 2 == 0 ? 2.0f : 4.0f;
        for (int c = 0; c < kPlanes; ++c)
            for (int k = 0; k < kModeEntries; ++k)
                ASSERT_EQ(float_bits(record.rolloff(n, c, k)), float_bits(original.rolloff(n, c, k) * factor))
                    << "table " << n << " plane " << c << " entry " << k;
    }
}

// An erased EEPROM (0xFFFF throughout) is converted like any value:
// 65535 / 4095 = 16.003662 in every entry of the unit mesh, no message.
// With the golden table at 65535.0 too the ratio is exactly 1.
TEST(LensShading, ErasedEepromGivesUnitGainsOf16_003662)
{
    const float erased = 65535.0f / 4095.0f;
    EXPECT_NEAR(erased, 16.003662, 1e-6);
    TuneRecord record(7);
    record.fill_golden([](int, int) { return 65535.0f; });
    record.fill_rolloff([](int n, int c, int k) { return 1.0f + 0.01f * static_cast<float>(n + c + k); });
    TuneRecord original(7);
    std::memcpy(original.bytes(), record.bytes(), LSC_TUNE_MIN_SIZE);

    calibrate(record, eeprom_with_mesh([](int, int) { return uint16_t{0xFFFF}; }), 4208, 3120);

    for (int c = 0; c < kPlanes; ++c)
        for (int i = 0; i < kPlaneEntries; ++i)
            ASSERT_EQ(float_bits(record.golden(c, i)), float_bits(erased));
    for (int n = 0; n < kTables; ++n)
        for (int c = 0; c < kPlanes; ++c)
            for (int k = 0; k < kModeEntries; ++k)
                ASSERT_EQ(float_bits(record.rolloff(n, c, k)), float_bits(original.rolloff(n, c, k)));
}

// What a plane of every rolloff table comes out as.
enum class Expect {
    kDoubled,              // ratio 1, the table's minimum 0.5 (in plane 0)
    kInfWherePositive,     // +inf for positive entries, NaN for zero ones
    kNan,                  // every entry NaN
};

struct ZeroGainCase {
    const char* name;
    float golden[kPlanes];      // golden table value, fixed point
    uint16_t eeprom[kPlanes];   // EEPROM value
    int zero_plane;             // plane whose entries at k % 9 == 4 are 0 in the tables, or -1
    Expect expect[kPlanes];
};

// Gains of 0, worked by hand. A unit gain of 0 under a golden gain of 1 is
// an infinite ratio; 0 over 0 is NaN; a golden gain of 0 makes products of
// 0, so the table's minimum is 0 and its factor +inf.
const ZeroGainCase kZeroGainCases[] = {
    {"unit gain 0 in plane 2",
     {4095, 4095, 4095, 4095}, {4095, 4095, 0, 4095}, 2,
     {Expect::kDoubled, Expect::kDoubled, Expect::kInfWherePositive, Expect::kDoubled}},
    {"golden and unit gain 0 in plane 1",
     {4095, 0, 4095, 4095}, {4095, 0, 4095, 4095}, 1,
     {Expect::kDoubled, Expect::kNan, Expect::kDoubled, Expect::kDoubled}},
    {"golden gain 0 in plane 3",
     {4095, 4095, 4095, 0}, {4095, 4095, 4095, 4095}, 2,
     {Expect::kInfWherePositive, Expect::kInfWherePositive, Expect::kInfWherePositive, Expect::kNan}},
};

TEST(LensShading, ZeroGainsGiveInfinityAndNan)
{
    for (const ZeroGainCase& z : kZeroGainCases) {
        SCOPED_TRACE(z.name);
        TuneRecord record(8);
        record.fill_golden([&](int c, int) { return z.golden[c]; });
        Rng rng(9);
        auto is_zero = [&](int c, int k) { return c == z.zero_plane && k % 9 == 4; };
        record.fill_rolloff([&](int, int c, int k) { return is_zero(c, k) ? 0.0f : rng.uniform(0.5f, 4.0f); });
        for (int n = 0; n < kTables; ++n)
            record.set_rolloff(n, 0, 3, 0.5f);
        TuneRecord original(8);
        std::memcpy(original.bytes(), record.bytes(), LSC_TUNE_MIN_SIZE);

        calibrate(record, eeprom_with_mesh([&](int c, int) { return z.eeprom[c]; }), 4208, 3120);

        for (int n = 0; n < kTables; ++n)
            for (int c = 0; c < kPlanes; ++c)
                for (int k = 0; k < kModeEntries; ++k) {
                    const float in = original.rolloff(n, c, k);
                    const float out = record.rolloff(n, c, k);
                    bool ok = false;
                    switch (z.expect[c]) {
                    case Expect::kDoubled:
                        ok = float_bits(out) == float_bits(in * 2.0f);
                        break;
                    case Expect::kInfWherePositive:
                        ok = in > 0.0f ? out == kInf : std::isnan(out);
                        break;
                    case Expect::kNan:
                        ok = std::isnan(out);
                        break;
                    }
                    ASSERT_TRUE(ok) << "table " << n << " plane " << c << " entry " << k << ": " << in << " became "
                                    << out;
                }
    }
}

struct ZeroProductCase {
    const char* name;
    struct Zero {
        int plane, entry;
        float value;
    } zeros[2];
    float factor; // 1 / the first zero met: +inf or -inf
};

// +0 and -0 compare equal, so the first zero product met, entry by entry
// and within an entry plane 0, 3, 1, 2, stays the table's minimum and its
// sign decides the factor's. Zeros in different planes, in one plane, of
// one sign and of both: one table of the record per case.
const ZeroProductCase kZeroProductCases[] = {
    {"-0 in plane 2 at entry 40 before +0 in plane 0 at entry 41", {{2, 40, -0.0f}, {0, 41, 0.0f}}, -kInf},
    {"+0 in plane 3 at entry 0 before -0 in plane 0 at entry 129", {{3, 0, 0.0f}, {0, 129, -0.0f}}, kInf},
    {"-0 in plane 3 before +0 in plane 1, same entry", {{3, 20, -0.0f}, {1, 20, 0.0f}}, -kInf},
    {"+0 in plane 1 before -0 in plane 2, same entry", {{1, 22, 0.0f}, {2, 22, -0.0f}}, kInf},
    {"-0 before +0, both in plane 0", {{0, 5, -0.0f}, {0, 9, 0.0f}}, -kInf},
    {"+0 before -0, both in plane 2", {{2, 7, 0.0f}, {2, 8, -0.0f}}, kInf},
    {"+0 in planes 0 and 3", {{0, 60, 0.0f}, {3, 61, 0.0f}}, kInf},
    {"-0 in planes 1 and 2", {{1, 99, -0.0f}, {2, 3, -0.0f}}, -kInf},
};
static_assert(sizeof kZeroProductCases / sizeof kZeroProductCases[0] <= kTables, "one table per case");

TEST(LensShading, FirstZeroProductDecidesTheSignOfEachTable)
{
    TuneRecord record(10);
    record.fill_golden([](int, int) { return 4095.0f; });
    Rng rng(11);
    record.fill_rolloff([&](int, int, int) { return rng.uniform(0.5f, 4.0f); });
    int n = 0;
    for (const ZeroProductCase& z : kZeroProductCases) {
        for (const ZeroProductCase::Zero& zero : z.zeros)
            record.set_rolloff(n, zero.plane, zero.entry, zero.value);
        ++n;
    }
    TuneRecord original(10);
    std::memcpy(original.bytes(), record.bytes(), LSC_TUNE_MIN_SIZE);

    calibrate(record, eeprom_with_mesh([](int, int) { return uint16_t{4095}; }), 4208, 3120);

    n = 0;
    for (const ZeroProductCase& z : kZeroProductCases) {
        SCOPED_TRACE(z.name);
        for (int c = 0; c < kPlanes; ++c)
            for (int k = 0; k < kModeEntries; ++k) {
                const float out = record.rolloff(n, c, k);
                if (original.rolloff(n, c, k) == 0.0f)
                    ASSERT_TRUE(std::isnan(out)) << "plane " << c << " entry " << k;
                else
                    ASSERT_EQ(out, z.factor) << "plane " << c << " entry " << k;
            }
        ++n;
    }
}

// Realistic records: gains near 1 and fixed-point meshes around 4095.
void fill_realistic(TuneRecord& record, uint64_t seed)
{
    Rng rng(seed);
    record.fill_golden([&](int, int) { return std::floor(rng.uniform(2500.0f, 6500.0f)); });
    record.fill_rolloff([&](int, int, int) { return rng.uniform(0.8f, 3.0f); });
}

std::vector<uint8_t> realistic_eeprom(uint64_t seed)
{
    Rng rng(seed);
    return eeprom_with_mesh([&](int, int) { return static_cast<uint16_t>(2500 + rng.below(4000)); });
}

// Raw random bytes: the tables and meshes hold any bit pattern, NaN,
// infinities and subnormals included.
std::vector<uint8_t> random_eeprom(uint64_t seed)
{
    Rng rng(seed);
    std::vector<uint8_t> image(EEPROM_MIN_SIZE);
    for (uint8_t& b : image)
        b = static_cast<uint8_t>(rng.next() >> 56);
    return image;
}

TEST(LensShading, MatchesThePlainReference)
{
    for (const SizeCase& size : kSizes) {
        for (int raw = 0; raw < 2; ++raw) {
            SCOPED_TRACE(testing::Message() << size.name << (raw ? ", raw random bytes" : ", realistic"));
            TuneRecord record(20 + raw);
            std::vector<uint8_t> eeprom = raw ? random_eeprom(30) : realistic_eeprom(31);
            if (!raw)
                fill_realistic(record, 32);
            const std::unique_ptr<Outcome> expected = reference_outcome(eeprom, record, size.width, size.height);
            calibrate(record, eeprom, size.width, size.height);
            EXPECT_EQ(mismatches(*expected, record), 0);
        }
    }
}

// The host calls the operation through slot 5 of the table.
TEST(LensShading, SlotFiveOfTheTableIsTheCalibration)
{
    const eeprom_operation_table* ops = zandrel_eeprom_open_lib();
    ASSERT_NE(ops, nullptr);
    ASSERT_NE(ops->lensshading_calibration, nullptr);
    TuneRecord record(40);
    fill_realistic(record, 41);
    const std::vector<uint8_t> eeprom = realistic_eeprom(42);
    const std::unique_ptr<Outcome> expected = reference_outcome(eeprom, record, 1024, 576);
    const std::vector<uint8_t> before = record.snapshot();
    Context context(eeprom.data(), record.get(), 1024, 576);
    ops->lensshading_calibration(context.ctx.get());
    EXPECT_EQ(mismatches(*expected, record), 0);
    EXPECT_TRUE(changed_outside(before, record.bytes(), calibration_writable_ranges()).empty());
}

// A second call divides the golden table once more (1.0 becomes 1/4095) and
// multiplies the tables again by ratios 4095 times smaller; the
// renormalisation takes the 4095 out again, so the tables carry the
// golden/unit correction twice, to within rounding.
TEST(LensShading, SecondCallCorrectsTwice)
{
    TuneRecord record(50);
    fill_realistic(record, 51);
    const std::vector<uint8_t> eeprom = realistic_eeprom(52);
    TuneRecord original(50);
    std::memcpy(original.bytes(), record.bytes(), LSC_TUNE_MIN_SIZE);

    // The ratio mesh of the first call, from the exported rescaler.
    float golden[kPlanes][kPlaneEntries], unit[kPlanes][kPlaneEntries];
    float golden_work[kPlanes][kPlaneEntries], unit_work[kPlanes][kPlaneEntries];
    for (int c = 0; c < kPlanes; ++c) {
        for (int i = 0; i < kPlaneEntries; ++i) {
            golden[c][i] = original.golden(c, i) / 4095.0f;
            unit[c][i] = static_cast<float>(eeprom_gain(eeprom, c, i)) / 4095.0f;
        }
        mesh_rolloff_V4_ScaleMesh_latest(golden[c], golden_work[c], 4144, 2332);
        mesh_rolloff_V4_ScaleMesh_latest(unit[c], unit_work[c], 4144, 2332);
    }

    const std::unique_ptr<Outcome> first = reference_outcome(eeprom, record, 4144, 2332);
    calibrate(record, eeprom, 4144, 2332);
    EXPECT_EQ(mismatches(*first, record), 0);
    const std::unique_ptr<Outcome> second = reference_outcome(eeprom, record, 4144, 2332);
    calibrate(record, eeprom, 4144, 2332);
    EXPECT_EQ(mismatches(*second, record), 0);

    for (int c = 0; c < kPlanes; ++c)
        for (int i = 0; i < kPlaneEntries; ++i)
            ASSERT_EQ(float_bits(record.golden(c, i)), float_bits(original.golden(c, i) / 4095.0f / 4095.0f));

    // Twice corrected, in double: T R^2 over its smallest entry. (The
    // second ratios, 4095 times smaller, leave every product below 1, so the
    // factor is never capped at 1.)
    for (int n = 0; n < kTables; ++n) {
        double twice[kPlanes][kModeEntries];
        double m = std::numeric_limits<double>::infinity();
        for (int c = 0; c < kPlanes; ++c)
            for (int k = 0; k < kModeEntries; ++k) {
                const double r = static_cast<double>(golden_work[c][k]) / unit_work[c][k];
                twice[c][k] = original.rolloff(n, c, k) * r * r;
                m = std::min(m, twice[c][k]);
            }
        for (int c = 0; c < kPlanes; ++c)
            for (int k = 0; k < kModeEntries; ++k) {
                const double expected = twice[c][k] / m;
                ASSERT_NEAR(record.rolloff(n, c, k), expected, 4e-6 * expected)
                    << "table " << n << " plane " << c << " entry " << k;
            }
    }
}

TEST(LensShading, SecondCallLeavesTheGoldenTableAtOneOver4095)
{
    TuneRecord record(60);
    record.fill_golden([](int, int) { return 4095.0f; });
    const std::vector<uint8_t> eeprom = eeprom_with_mesh([](int, int) { return uint16_t{4095}; });
    calibrate(record, eeprom, 4208, 3120);
    EXPECT_EQ(record.golden(0, 0), 1.0f);
    calibrate(record, eeprom, 4208, 3120);
    for (int c = 0; c < kPlanes; ++c)
        for (int i = 0; i < kPlaneEntries; ++i) {
            ASSERT_EQ(float_bits(record.golden(c, i)), float_bits(1.0f / 4095.0f));
            ASSERT_NEAR(record.golden(c, i), 0.00024420026, 5e-12);
        }
}

// Memory that faults on any access while a probe is armed: an EEPROM image
// with no access at all, and the tuning record's pages protected for the
// length of one call (the host model's guarded memory, against a page).
struct NullCase {
    const char* name;
    bool eeprom_null, record_null;
    const char* line;
};

// One line names the missing pointer (the EEPROM first); through the other
// pointer nothing is read or written: it points at memory that faults.
const NullCase kNullCases[] = {
    {"eeprom_buf null", true, false, "zandrel_lensshading_calibration:800 Null Pointer eeprom_buf\n"},
    {"lsc_tune_ptr null", false, true, "zandrel_lensshading_calibration:800 Null Pointer lsc_tune_ptr\n"},
    {"both null", true, true, "zandrel_lensshading_calibration:800 Null Pointer eeprom_buf\n"},
};

TEST(LensShading, MissingPointerLogsLine800AndTouchesNothing)
{
    for (const NullCase& n : kNullCases) {
        SCOPED_TRACE(n.name);
        zandrel_host::GuardedMemory no_access(EEPROM_MIN_SIZE, zandrel_host::Placement::kAgainstPage);
        no_access.set_access(zandrel_host::Access::kNone);
        TuneRecord record(70);
        const std::vector<uint8_t> before = record.snapshot();
        Context context(n.eeprom_null ? nullptr : no_access.data(), n.record_null ? nullptr : record.get(),
                        4208, 3120);
        clear_captured_log();
        record.set_access(zandrel_host::Access::kNone);
        zandrel_lensshading_calibration(context.ctx.get());
        record.set_access(zandrel_host::Access::kReadWrite);

        EXPECT_EQ(std::memcmp(before.data(), record.bytes(), before.size()), 0);
        EXPECT_TRUE(context.unchanged());
        const std::vector<LogLine> log = captured_log();
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].priority, 6);
        EXPECT_EQ(log[0].tag, "ovrada-sensor");
        EXPECT_EQ(log[0].text, n.line);
    }
}

TEST(LensShading, NullContextIsSilent)
{
    clear_captured_log();
    zandrel_lensshading_calibration(nullptr);
    EXPECT_TRUE(captured_texts().empty());
}

} // namespace
