// SPDX-License-Identifier: Apache-2.0
// The rescaler's one scratch block: its size, its release, and what happens
// when it cannot be had. The program is linked with --wrap=malloc and
// --wrap=free, so every malloc and free in the plug-in's objects comes here;
// while a probe is armed the calls are counted and the n-th malloc fails.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "log_capture.h"
#include "lsc/lsc_internal.h"
#include "lsc_support.h"

extern "C" void* __real_malloc(size_t size);
extern "C" void __real_free(void* p);

namespace {

struct AllocProbe {
    bool armed = false;
    int fail_at = 0; // 1-based; 0: never fail
    int mallocs = 0;
    int frees = 0;
    int failed = 0;
    size_t sizes[16] = {};
};

AllocProbe g_probe;

// Arms the probe for one scope; the counts stay readable afterwards.
class ProbeScope {
public:
    explicit ProbeScope(int fail_at)
    {
        g_probe = AllocProbe();
        g_probe.fail_at = fail_at;
        g_probe.armed = true;
    }
    ~ProbeScope() { g_probe.armed = false; }
};

} // namespace

extern "C" void* __wrap_malloc(size_t size)
{
    if (g_probe.armed) {
        const int n = ++g_probe.mallocs;
        if (n <= 16)
            g_probe.sizes[n - 1] = size;
        if (n == g_probe.fail_at) {
            ++g_probe.failed;
            return nullptr;
        }
    }
    return __real_malloc(size);
}

extern "C" void __wrap_free(void* p)
{
    if (g_probe.armed && p != nullptr)
        ++g_probe.frees;
    __real_free(p);
}

namespace {

const std::string kFailureLine = "mesh_rolloff_V4_ScaleMesh_latest:450 failed\n";

std::vector<float> ramp_plane()
{
    return plane_from([](int r, int c) { return 1.0f + 0.01f * static_cast<float>(r * 17 + c); });
}

class ScratchMemory : public ::testing::Test {
protected:
    void SetUp() override { clear_captured_log(); }
};

TEST_F(ScratchMemory, OneBlockOf1140BytesPerPlaneReleasedBeforeReturn)
{
    const std::vector<float> src = ramp_plane();
    const int32_t kSizes[][2] = {{4208, 3120}, {1024, 576}, {0, 0}, {INT_MIN, INT_MAX}};
    for (const auto& size : kSizes) {
        SCOPED_TRACE(testing::Message() << size[0] << "x" << size[1]);
        GuardedPlane dst;
        {
            ProbeScope probe(0);
            mesh_rolloff_V4_ScaleMesh_latest(src.data(), dst.data(), size[0], size[1]);
        }
        EXPECT_EQ(g_probe.mallocs, 1);
        EXPECT_EQ(g_probe.sizes[0], 1140u);
        EXPECT_EQ(g_probe.frees, 1);
        EXPECT_EQ(dst.unwritten_mode_entries(), 0);
    }
    EXPECT_TRUE(captured_texts().empty());
}

TEST_F(ScratchMemory, FailedBlockLogsOnceAndLeavesDestinationUntouched)
{
    const std::vector<float> src = ramp_plane();
    GuardedPlane dst;
    bool written = true;
    {
        ProbeScope probe(1);
        written = zandrel_rescale_plane(src.data(), dst.data(), 4208, 3120);
    }
    EXPECT_FALSE(written);
    EXPECT_EQ(g_probe.mallocs, 1);
    EXPECT_EQ(g_probe.frees, 0);
    EXPECT_EQ(dst.unwritten_mode_entries(), kModeEntries);
    EXPECT_EQ(dst.changed_outside_mode_mesh(), 0);
    const std::vector<LogLine> log = captured_log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].priority, 6);
    EXPECT_EQ(log[0].tag, "ovrada-sensor");
    EXPECT_EQ(log[0].text, kFailureLine);
}

// The table scaler tries all four planes and reports whether all were written.
TEST_F(ScratchMemory, TableScalerReportsAnUnwrittenPlane)
{
    rolloff_table src;
    for (int c = 0; c < kPlanes; ++c) {
        const std::vector<float> plane = ramp_plane();
        std::copy(plane.begin(), plane.end(), src.plane[c]);
    }
    for (int fail = 0; fail <= 4; ++fail) {
        SCOPED_TRACE(testing::Message() << "failing allocation " << fail);
        clear_captured_log();
        rolloff_table dst;
        dst.header = 0xDEADBEEFu;
        for (int c = 0; c < kPlanes; ++c)
            for (int k = 0; k < kPlaneEntries; ++k)
                dst.plane[c][k] = bits_float(kUnwrittenBits);
        bool written;
        {
            ProbeScope probe(fail);
            written = zandrel_scale_rolloff_table(&src, &dst, 4208, 3120);
        }
        EXPECT_EQ(written, fail == 0);
        EXPECT_EQ(g_probe.mallocs, 4);
        EXPECT_EQ(g_probe.frees, fail == 0 ? 4 : 3);
        EXPECT_EQ(dst.header, 0xDEADBEEFu);
        for (int c = 0; c < kPlanes; ++c) {
            int unwritten = 0;
            for (int k = 0; k < kModeEntries; ++k)
                unwritten += float_bits(dst.plane[c][k]) == kUnwrittenBits;
            EXPECT_EQ(unwritten, c + 1 == fail ? kModeEntries : 0) << "plane " << c;
            for (int k = kModeEntries; k < kPlaneEntries; ++k)
                EXPECT_EQ(float_bits(dst.plane[c][k]), kUnwrittenBits);
        }
        EXPECT_EQ(captured_texts().size(), fail == 0 ? 0u : 1u);
    }
}

// A calibration whose tables would change if it ran: a ratio of 2 in
// plane 0 and 1 elsewhere.
struct CalibrationSetup {
    TuneRecord record{7};
    std::vector<uint8_t> eeprom = eeprom_with_mesh([](int, int) { return uint16_t{4095}; });
    calib_context ctx{};

    CalibrationSetup()
    {
        record.fill_golden([](int c, int) { return c == 0 ? 8190.0f : 4095.0f; });
        record.fill_rolloff([](int n, int c, int k) { return 1.0f + 0.001f * static_cast<float>(n + c + k); });
        ctx.eeprom_buf = eeprom.data();
        ctx.lsc_tune_ptr = record.get();
        ctx.output_width = 4208;
        ctx.output_height = 3120;
    }
};

TEST_F(ScratchMemory, CalibrationTakesEightBlocksAndReleasesThem)
{
    CalibrationSetup setup;
    {
        ProbeScope probe(0);
        zandrel_lensshading_calibration(&setup.ctx);
    }
    EXPECT_EQ(g_probe.mallocs, 8);
    EXPECT_EQ(g_probe.frees, 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(g_probe.sizes[i], 1140u);
    EXPECT_TRUE(captured_texts().empty());
}

// Whichever of the eight blocks fails, no ratio is formed from an unwritten
// working plane: the twelve rolloff tables keep every byte, the golden table
// is divided (that happens before the first rescale), and the one line is
// the rescaler's.
TEST_F(ScratchMemory, CalibrationWithAnyBlockMissingLeavesRolloffTablesUntouched)
{
    for (int fail = 1; fail <= 8; ++fail) {
        SCOPED_TRACE(testing::Message() << "failing allocation " << fail);
        clear_captured_log();
        CalibrationSetup setup;
        const std::vector<uint8_t> before = setup.record.snapshot();
        {
            ProbeScope probe(fail);
            zandrel_lensshading_calibration(&setup.ctx);
        }
        EXPECT_EQ(g_probe.mallocs, 8);
        EXPECT_EQ(g_probe.failed, 1);
        EXPECT_EQ(g_probe.frees, 7);

        std::vector<std::pair<size_t, size_t>> golden_only;
        for (int c = 0; c < kPlanes; ++c)
            golden_only.emplace_back(LSC_GOLDEN_TABLE_OFFSET + 4 + 884 * c, 4 * kPlaneEntries);
        EXPECT_TRUE(changed_outside(before, setup.record.bytes(), golden_only).empty());
        for (int c = 0; c < kPlanes; ++c)
            for (int k = 0; k < kPlaneEntries; ++k)
                ASSERT_EQ(setup.record.golden(c, k), c == 0 ? 2.0f : 1.0f) << "plane " << c << " entry " << k;

        EXPECT_EQ(captured_texts(), std::vector<std::string>{kFailureLine});
    }
}

} // namespace
