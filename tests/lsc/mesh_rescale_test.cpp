// SPDX-License-Identifier: Apache-2.0
// The exported rescaler's numbers: sizes that must give the same bits,
// planes whose result is known in closed form (ones, the column and row
// index), which grid nodes a size reads, what it writes, and sizes far
// outside the sensor's range.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <vector>

#include "lsc_support.h"
#include "reference.h"

namespace {

constexpr int kRows = ROLLOFF_MODE_MESH_ROWS;       // 10
constexpr int kColumns = ROLLOFF_MODE_MESH_COLUMNS; // 13
constexpr int kSrcColumns = ROLLOFF_FULL_MESH_COLUMNS;

// The 130 entries of one call, with the guard checks every call gets: all
// entries written, nothing past entry 129 and nothing around the plane
// touched, the source unchanged.
std::vector<float> rescale(const std::vector<float>& src, int32_t width, int32_t height)
{
    const std::vector<float> before = src;
    GuardedPlane dst;
    mesh_rolloff_V4_ScaleMesh_latest(src.data(), dst.data(), width, height);
    EXPECT_EQ(dst.unwritten_mode_entries(), 0);
    EXPECT_EQ(dst.changed_outside_mode_mesh(), 0);
    for (int i = 0; i < kPlaneEntries; ++i)
        EXPECT_EQ(float_bits(src[i]), float_bits(before[i])) << "source entry " << i;
    return std::vector<float>(dst.data(), dst.data() + kModeEntries);
}

bool is_border(int i, int j)
{
    return i == 0 || i == kRows - 1 || j == 0 || j == kColumns - 1;
}

std::vector<float> random_plane(uint64_t seed)
{
    Rng rng(seed);
    return plane_from([&](int, int) { return rng.uniform(0.5f, 3.0f); });
}

int differing_entries(const std::vector<float>& a, const std::vector<float>& b)
{
    int n = 0;
    for (int k = 0; k < kModeEntries; ++k)
        n += float_bits(a[k]) != float_bits(b[k]);
    return n;
}

struct PairCase {
    const char* name;
    int32_t width, height;
    int32_t other_width, other_height;
    bool same;
};

// Pairs that place the nodes identically must give the same bits; pairs
// that do not must differ.
const PairCase kPairCases[] = {
    // f = 4 on the halved size gives the full array's starts and steps
    {"1052x780 is the full array", 1052, 780, 4208, 3120, true},
    // the halving drops the odd pixel; 4209 is no listed width but the
    // full array has offsets 0 and f = 1 as well
    {"odd 4209x3121 is the full array", 4209, 3121, 4208, 3120, true},
    // a listed width with an unlisted height is any other size: the same
    // as an unlisted size with the same halved size
    {"4144x2000 is unlisted", 4144, 2000, 4145, 2001, true},
    {"1024x600 is unlisted", 1024, 600, 1025, 601, true},
    {"1052x700 is unlisted", 1052, 700, 1053, 701, true},
    // the mode is looked up on the size before halving
    {"4145x2333 is not the 4144x2332 mode", 4145, 2333, 4144, 2332, false},
    {"1053x781 is not the 1052x780 mode", 1053, 781, 1052, 780, false},
    {"1025x577 is not the 1024x576 mode", 1025, 577, 1024, 576, false},
};

TEST(MeshRescale, SizesWithTheSamePlacementGiveTheSameBits)
{
    const std::vector<float> src = random_plane(11);
    for (const PairCase& c : kPairCases) {
        SCOPED_TRACE(c.name);
        const std::vector<float> a = rescale(src, c.width, c.height);
        const std::vector<float> b = rescale(src, c.other_width, c.other_height);
        if (c.same)
            EXPECT_EQ(differing_entries(a, b), 0);
        else
            EXPECT_GT(differing_entries(a, b), 100);
    }
}

struct PlacementCase {
    const char* name;
    int32_t width, height;
    int32_t x0, step_x; // Xc = x0 + step_x j
    int32_t y0, step_y; // Yc = y0 + step_y i
};

// Start values and steps worked by hand from the block-size rule and the
// sensor-mode table (positions with one source spacing added).
const PlacementCase kPlacements[] = {
    {"full array 4208x3120", 4208, 3120, 127, 176, 118, 176},
    {"mode 4144x2332", 4144, 2332, 127, 176, 299, 136},
    {"mode 1024x576", 1024, 576, 127, 176, 334, 128},
    {"mode 1052x780", 1052, 780, 127, 176, 118, 176},
    {"unlisted 2104x1560", 2104, 1560, 129, 88, 124, 88},
    // width 4208 with any height: offsets 0, f = 1, first row 20 units
    // above the array's first line
    {"4208x2368", 4208, 2368, 127, 176, 110, 136},
    {"4144 with unlisted height", 4144, 2000, 111, 176, 126, 112},
    {"1024 with unlisted height", 1024, 600, 123, 44, 118, 36},
    // odd excess (exX = 5, exY = 11): the larger half goes left and up,
    // hx = 3, hy = 6
    {"odd excess 2102x1562", 2102, 1562, 128, 88, 124, 88},
};

// A plane that holds its column index c gives at every node its position in
// source columns, xf - 1 with xf = Xc / 131: Catmull-Rom and the linear
// border ring reproduce a linear function, beyond the source range too. The
// row index gives yf - 1 likewise. The bound covers the rounding of the
// single-precision weights and sums at values up to 17.
TEST(MeshRescale, IndexPlanesGiveTheNodePositions)
{
    const std::vector<float> columns = plane_from([](int, int c) { return static_cast<float>(c); });
    const std::vector<float> rows = plane_from([](int r, int) { return static_cast<float>(r); });
    for (const PlacementCase& p : kPlacements) {
        SCOPED_TRACE(p.name);
        const std::vector<float> by_column = rescale(columns, p.width, p.height);
        const std::vector<float> by_row = rescale(rows, p.width, p.height);
        for (int i = 0; i < kRows; ++i) {
            const float yf = static_cast<float>((p.y0 + p.step_y * i) / 130.0);
            for (int j = 0; j < kColumns; ++j) {
                SCOPED_TRACE(testing::Message() << "node " << i << ", " << j);
                const float xf = static_cast<float>((p.x0 + p.step_x * j) / 131.0);
                EXPECT_NEAR(by_column[kColumns * i + j], static_cast<double>(xf) - 1.0, 2.1e-6);
                EXPECT_NEAR(by_row[kColumns * i + j], static_cast<double>(yf) - 1.0, 2.1e-6);
            }
        }
    }
}

TEST(MeshRescale, FullArrayReachesBeyondTheSourceMesh)
{
    const std::vector<float> columns = plane_from([](int, int c) { return static_cast<float>(c); });
    const std::vector<float> by_column = rescale(columns, 4208, 3120);
    for (int i = 0; i < kRows; ++i) {
        EXPECT_NEAR(by_column[kColumns * i], -0.0305, 5e-5) << "row " << i;
        EXPECT_NEAR(by_column[kColumns * i + 12], 16.0916, 5e-5) << "row " << i;
    }
    // 4208x2368: the first row of nodes 20 units above the first line.
    const std::vector<float> rows = plane_from([](int r, int) { return static_cast<float>(r); });
    const std::vector<float> by_row = rescale(rows, 4208, 2368);
    for (int j = 0; j < kColumns; ++j)
        EXPECT_NEAR(by_row[j], -20.0 / 130.0, 2.1e-6) << "column " << j;
}

// Bilinear weights t and 1 - t sum to exactly 1 in single precision, so a
// border node of a plane of ones is exactly 1; the rounded cubic weights
// leave interior nodes within 2.5e-7 of it.
TEST(MeshRescale, PlaneOfOnes)
{
    const int32_t kSizes[][2] = {{4208, 3120}, {4144, 2332}, {1024, 576}, {1052, 780}, {2104, 1560},
                                 {4208, 2368}, {4144, 2000}, {1024, 600}, {100, 42},   {4417, 3313}};
    const std::vector<float> ones(kPlaneEntries, 1.0f);
    for (const auto& size : kSizes) {
        SCOPED_TRACE(testing::Message() << size[0] << "x" << size[1]);
        const std::vector<float> out = rescale(ones, size[0], size[1]);
        for (int i = 0; i < kRows; ++i)
            for (int j = 0; j < kColumns; ++j) {
                const float v = out[kColumns * i + j];
                if (is_border(i, j))
                    EXPECT_EQ(float_bits(v), float_bits(1.0f)) << "border node " << i << ", " << j;
                else
                    EXPECT_NEAR(v, 1.0, 2.5e-7) << "interior node " << i << ", " << j;
            }
    }
}

// Column 3 of these sizes lies at Xc = 655 = 5 * 131: tx = 0, the column
// weights are exactly 0, 1, 0, 0 (bilinear: 0 and 1), and only grid column
// 5, source column 4, contributes. Every other source column holds 1e30,
// which any weight but an exact 0 would bring into the result.
TEST(MeshRescale, ColumnOnAMeshNodeReadsOnlyThatColumn)
{
    const int32_t kSizes[][2] = {{4208, 3120}, {4144, 2332}, {1024, 576}, {1052, 780}, {4208, 2368}};
    const std::vector<float> src = plane_from([](int, int c) { return c == 4 ? 2.0f : 1e30f; });
    for (const auto& size : kSizes) {
        SCOPED_TRACE(testing::Message() << size[0] << "x" << size[1]);
        const std::vector<float> out = rescale(src, size[0], size[1]);
        for (int i = 0; i < kRows; ++i) {
            EXPECT_NEAR(out[kColumns * i + 3], 2.0, 5e-7) << "row " << i;
            // The neighbouring columns do see the poison.
            EXPECT_GT(std::fabs(out[kColumns * i + 2]), 1e20f) << "row " << i;
            EXPECT_GT(std::fabs(out[kColumns * i + 4]), 1e20f) << "row " << i;
        }
    }
}

// 2104x1560 lies at the array's origin with f = 1: its nodes cover about the
// top-left quarter and read grid rows 0 to 8 and columns 0 to 10, which come
// from source rows 0 to 7 and columns 0 to 9 (the border ring included). NaN
// in the rest changes no bit; NaN in source row 7 or column 9 does show.
TEST(MeshRescale, HalfSizeReadsOnlyTheTopLeftQuarter)
{
    const float nan = std::nanf("");
    const std::vector<float> src = random_plane(23);
    const std::vector<float> clean = rescale(src, 2104, 1560);

    std::vector<float> poisoned = src;
    for (int r = 0; r < ROLLOFF_FULL_MESH_ROWS; ++r)
        for (int c = 0; c < kSrcColumns; ++c)
            if (r >= 8 || c >= 10)
                poisoned[kSrcColumns * r + c] = nan;
    EXPECT_EQ(differing_entries(rescale(poisoned, 2104, 1560), clean), 0);

    std::vector<float> row7 = src;
    for (int c = 0; c < kSrcColumns; ++c)
        row7[kSrcColumns * 7 + c] = nan;
    const std::vector<float> with_row7 = rescale(row7, 2104, 1560);
    for (int j = 0; j < kColumns; ++j)
        EXPECT_TRUE(std::isnan(with_row7[kColumns * 9 + j])) << "last row, column " << j;

    std::vector<float> column9 = src;
    for (int r = 0; r < ROLLOFF_FULL_MESH_ROWS; ++r)
        column9[kSrcColumns * r + 9] = nan;
    const std::vector<float> with_column9 = rescale(column9, 2104, 1560);
    for (int i = 0; i < kRows; ++i)
        EXPECT_TRUE(std::isnan(with_column9[kColumns * i + 12])) << "last column, row " << i;
}

// The source is copied into the scratch grid before the first entry is
// written, so the plane may be rescaled onto itself: the first 130 entries
// get the out-of-place result, the other 91 keep the source.
TEST(MeshRescale, SourceAndDestinationMayBeTheSamePlane)
{
    const std::vector<float> src = random_plane(31);
    const int32_t kSizes[][2] = {{4208, 3120}, {1024, 576}, {2104, 1560}};
    for (const auto& size : kSizes) {
        SCOPED_TRACE(testing::Message() << size[0] << "x" << size[1]);
        const std::vector<float> expected = rescale(src, size[0], size[1]);
        std::vector<float> plane = src;
        mesh_rolloff_V4_ScaleMesh_latest(plane.data(), plane.data(), size[0], size[1]);
        for (int k = 0; k < kModeEntries; ++k)
            EXPECT_EQ(float_bits(plane[k]), float_bits(expected[k])) << "entry " << k;
        for (int k = kModeEntries; k < kPlaneEntries; ++k)
            EXPECT_EQ(float_bits(plane[k]), float_bits(src[k])) << "entry " << k;
    }
}

// Bit for bit with the plain reference (tests/reference), for the listed
// modes, worked sizes, seeded sizes across the host's whole range (100 to
// 4417 by 42 to 3313 pixels) and sizes whose nodes need the clamp, on
// smooth, rough and hostile planes.
TEST(MeshRescale, MatchesThePlainDescriptionBitForBit)
{
    std::vector<std::pair<int32_t, int32_t>> sizes = {
        {4208, 3120}, {4144, 2332}, {1024, 576}, {1052, 780}, {2104, 1560}, {4208, 2368},
        {4144, 2000}, {1024, 600},  {2102, 1562}, {4209, 3121}, {100, 42},   {4417, 3313},
        {99, 41},     {4418, 3314}, {0, 0},       {-1, 7},      {INT_MIN, INT_MIN}, {INT_MAX, INT_MAX}};
    Rng rng(51);
    for (int n = 0; n < 150; ++n)
        sizes.emplace_back(static_cast<int32_t>(100 + rng.below(4318)), static_cast<int32_t>(42 + rng.below(3272)));
    const std::vector<float> planes[] = {
        plane_from([](int r, int c) { return 1.0f + 0.04f * static_cast<float>((r - 6) * (r - 6) + (c - 8) * (c - 8)); }),
        random_plane(52),
        plane_from([&](int, int) {
            const uint32_t kind = rng.below(10);
            return kind == 0 ? -rng.uniform(0.0f, 3.0f) : kind == 1 ? rng.uniform(-1e30f, 1e30f) : rng.uniform(0.5f, 3.0f);
        }),
    };
    for (const auto& size : sizes) {
        for (const std::vector<float>& src : planes) {
            std::vector<float> expected(kModeEntries);
            reference::rescale_plane(src.data(), expected.data(), size.first, size.second);
            const std::vector<float> got = rescale(src, size.first, size.second);
            int differ = 0;
            for (int k = 0; k < kModeEntries; ++k)
                differ += !same_value(got[k], expected[k]);
            ASSERT_EQ(differ, 0) << size.first << "x" << size.second;
        }
    }
}

struct ExtremeCase {
    const char* name;
    int32_t width, height;
};

// Sizes no sensor mode has. The nodes that would leave the padded grid
// sample the nearest position the grid covers; every entry is written and
// finite for a finite source, and nothing outside the source plane and the
// scratch grid is read (the sanitizer build checks the reads).
const ExtremeCase kExtremeCases[] = {
    {"INT_MIN x INT_MIN", INT_MIN, INT_MIN},
    {"INT_MAX x INT_MAX", INT_MAX, INT_MAX},
    {"INT_MAX x INT_MIN", INT_MAX, INT_MIN},
    {"INT_MIN x INT_MAX", INT_MIN, INT_MAX},
    {"0 x 0", 0, 0},
    {"-1 x -1", -1, -1},
    {"1 x 1", 1, 1},
    {"0 x 3120", 0, 3120},
    {"4208 x -3120", 4208, -3120},
    {"just too small 99 x 41", 99, 41},
    {"just too large 4418 x 3314", 4418, 3314},
    {"huge 1 << 30 x 7", 1 << 30, 7},
    {"huge mixed -123456789 x 987654321", -123456789, 987654321},
};

TEST(MeshRescale, ExtremeSizesWriteEveryEntryFinite)
{
    const std::vector<float> src = random_plane(41);
    for (const ExtremeCase& c : kExtremeCases) {
        SCOPED_TRACE(c.name);
        const std::vector<float> out = rescale(src, c.width, c.height);
        for (int k = 0; k < kModeEntries; ++k)
            EXPECT_TRUE(std::isfinite(out[k])) << "entry " << k;
    }
}

// Where the clamp puts a node, worked by hand: a coordinate beyond the last
// cell samples that cell at t = 1, one before the first cell samples it at
// t = 0, so a node clamped in both directions is one grid node exactly.
TEST(MeshRescale, NodesOutsideTheGridTakeTheNearestGridNode)
{
    const std::vector<float> src = random_plane(43);
    auto s = [&](int r, int c) { return src[kSrcColumns * r + c]; };

    // 0 x 0: no blocks, every node at grid (1, 1) = source (0, 0), t = 0.
    const std::vector<float> zero = rescale(src, 0, 0);
    for (int k = 0; k < kModeEntries; ++k)
        EXPECT_EQ(float_bits(zero[k]), float_bits(s(0, 0))) << "entry " << k;

    // INT_MAX x INT_MAX: every node but those of row 0 and column 0 lies far
    // beyond the grid. Interior nodes take the last bicubic cell at t = 1,
    // grid node (13, 17) = source (12, 16); border nodes the last bilinear
    // cell at t = 1, the corner (14, 18) extrapolated from source (12, 16)
    // and (11, 15).
    const float far_corner = (s(12, 16) + s(12, 16)) - s(11, 15);
    const std::vector<float> max = rescale(src, INT_MAX, INT_MAX);
    for (int i = 1; i < kRows; ++i)
        for (int j = 1; j < kColumns; ++j) {
            SCOPED_TRACE(testing::Message() << "node " << i << ", " << j);
            const float expected = is_border(i, j) ? far_corner : s(12, 16);
            EXPECT_EQ(float_bits(max[kColumns * i + j]), float_bits(expected));
        }

    // INT_MIN x INT_MIN: negative steps; every node but (0, 0) before the
    // first cell, t = 0. Interior nodes: grid (1, 1) = source (0, 0); border
    // nodes: the corner (0, 0) extrapolated from source (0, 0) and (1, 1).
    const float near_corner = (s(0, 0) + s(0, 0)) - s(1, 1);
    const std::vector<float> min = rescale(src, INT_MIN, INT_MIN);
    for (int i = 1; i < kRows; ++i)
        for (int j = 1; j < kColumns; ++j) {
            SCOPED_TRACE(testing::Message() << "node " << i << ", " << j);
            const float expected = is_border(i, j) ? near_corner : s(0, 0);
            EXPECT_EQ(float_bits(min[kColumns * i + j]), float_bits(expected));
        }
}

} // namespace
