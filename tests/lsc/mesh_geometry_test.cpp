// SPDX-License-Identifier: Apache-2.0
// Placement of the 13 x 10 mode mesh on the padded grid: block sizes,
// excess, steps and start values per sensor mode, the cell and fraction of
// each node, and the clamping of sizes whose nodes would leave the grid.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <vector>

#include "lsc/lsc_internal.h"
#include "lsc_support.h"

namespace {

struct GeometryCase {
    const char* name;
    int32_t width, height;
    int32_t bw, bh, ex_x, ex_y, hx, hy, step_x, step_y, x0, y0;
};

// Worked by hand from the block-size rule.
const GeometryCase kGeometryCases[] = {
    // k = 3 (nX = nY = 22)
    {"full array 4208x3120", 4208, 3120, 176, 176, 8, 24, 4, 12, 176, 176, 127, 118},
    // window at (32, 396): x0 = 16 - 20 + 131, y0 = 198 - 29 + 130
    {"mode 4144x2332", 4144, 2332, 176, 136, 40, 58, 20, 29, 176, 136, 127, 299},
    // k = 3 and 2 fail (nX = 6, then nY = 8), k = 1 ends; f = 4
    {"mode 1024x576, k = 1", 1024, 576, 44, 32, 16, 0, 32, 0, 176, 128, 127, 334},
    // k = 3 fails (nX = 6), k = 2 ends (nX = nY = 11); f = 4
    {"mode 1052x780, k = 2", 1052, 780, 44, 44, 2, 6, 4, 12, 176, 176, 127, 118},
    {"unlisted 2104x1560", 2104, 1560, 88, 88, 4, 12, 2, 6, 88, 88, 129, 124},
    // width 4208 matches with any height: 20 units above the first line
    {"4208 with any height", 4208, 2368, 176, 136, 8, 40, 4, 20, 176, 136, 127, 110},
    // a listed width with another height is an unlisted size: offsets 0, f = 1
    {"4144 with unlisted height", 4144, 2000, 176, 112, 40, 8, 20, 4, 176, 112, 111, 126},
    {"1024 with unlisted height, k = 2", 1024, 600, 44, 36, 16, 24, 8, 12, 44, 36, 123, 118},
    // odd sizes lose their last pixel in the halving
    {"odd 4209x3121", 4209, 3121, 176, 176, 8, 24, 4, 12, 176, 176, 127, 118},
    // nothing to cover: every node at grid position (1, 1)
    {"zero size", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 131, 130},
    // W2 = H2 = -1 (arithmetic shift), cells 0
    {"size -1", -1, -1, 0, 0, 1, 1, 1, 1, 0, 0, 130, 129},
};

TEST(MeshGeometry, WorkedSizes)
{
    for (const GeometryCase& c : kGeometryCases) {
        SCOPED_TRACE(c.name);
        const zandrel_mesh_geometry g = zandrel_mesh_geometry_for(c.width, c.height);
        EXPECT_EQ(g.block_w, c.bw);
        EXPECT_EQ(g.block_h, c.bh);
        EXPECT_EQ(g.excess_x, c.ex_x);
        EXPECT_EQ(g.excess_y, c.ex_y);
        EXPECT_EQ(g.shift_x, c.hx);
        EXPECT_EQ(g.shift_y, c.hy);
        EXPECT_EQ(g.step_x, c.step_x);
        EXPECT_EQ(g.step_y, c.step_y);
        EXPECT_EQ(g.x0, c.x0);
        EXPECT_EQ(g.y0, c.y0);
    }
}

// Extreme sizes, worked by hand: the search falls through to k = 0 for the
// negative ones and ends at k = 3 for the positive ones.
TEST(MeshGeometry, ExtremeSizesDoNotOverflow)
{
    const zandrel_mesh_geometry max = zandrel_mesh_geometry_for(INT_MAX, INT_MAX);
    // W2 = 2^30 - 1, cw = 89478486 -> bw = 89478488, exX = 33
    EXPECT_EQ(max.block_w, 89478488);
    EXPECT_EQ(max.excess_x, 33);
    EXPECT_EQ(max.x0, 131 - 17);
    // H2 = 2^30 - 1, ch = 119304647 -> bh = 119304648, exY = 9
    EXPECT_EQ(max.block_h, 119304648);
    EXPECT_EQ(max.excess_y, 9);
    EXPECT_EQ(max.y0, 130 - 5);

    const zandrel_mesh_geometry min = zandrel_mesh_geometry_for(INT_MIN, INT_MIN);
    // W2 = -2^30, cw = -89478484 (truncated), k = 0
    EXPECT_EQ(min.block_w, -89478484);
    EXPECT_EQ(min.excess_x, 16);
    EXPECT_EQ(min.x0, 131 - 8);
    // H2 = -2^30, ch = -119304646, exY = 9 * -119304646 + 2^30 = 10
    EXPECT_EQ(min.block_h, -119304646);
    EXPECT_EQ(min.excess_y, 10);
    EXPECT_EQ(min.y0, 130 - 5);
}

struct SampleCase {
    int32_t position;
    int32_t cell;
    float t; // to four places
};

// 4208 x 3120: columns Xc = 127 + 176 j, rows Yc = 118 + 176 i.
const SampleCase kColumns4208[] = {
    {127, 0, 0.9695f},  {303, 2, 0.3130f},  {479, 3, 0.6565f},  {655, 5, 0.0f},     {831, 6, 0.3435f},
    {1007, 7, 0.6870f}, {1183, 9, 0.0305f}, {1359, 10, 0.3740f}, {1535, 11, 0.7176f}, {1711, 13, 0.0611f},
    {1887, 14, 0.4046f}, {2063, 15, 0.7481f}, {2239, 17, 0.0916f},
};
const SampleCase kRows3120[] = {
    {118, 0, 0.9077f},  {294, 2, 0.2615f},  {470, 3, 0.6154f},   {646, 4, 0.9692f},   {822, 6, 0.3231f},
    {998, 7, 0.6769f},  {1174, 9, 0.0308f}, {1350, 10, 0.3846f}, {1526, 11, 0.7385f}, {1702, 13, 0.0923f},
};

TEST(MeshGeometry, SamplePositionsFullArray)
{
    const zandrel_mesh_geometry g = zandrel_mesh_geometry_for(4208, 3120);
    for (int j = 0; j < 13; ++j) {
        SCOPED_TRACE(testing::Message() << "column " << j);
        const SampleCase& s = kColumns4208[j];
        EXPECT_EQ(g.x0 + j * g.step_x, s.position);
        const zandrel_grid_cell cell = zandrel_grid_cell_at(zandrel_grid_coordinate(s.position, 131.0), 0, 17);
        EXPECT_EQ(cell.index, s.cell);
        EXPECT_NEAR(cell.t, s.t, 5e-5);
    }
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(testing::Message() << "row " << i);
        const SampleCase& s = kRows3120[i];
        EXPECT_EQ(g.y0 + i * g.step_y, s.position);
        const zandrel_grid_cell cell = zandrel_grid_cell_at(zandrel_grid_coordinate(s.position, 130.0), 0, 13);
        EXPECT_EQ(cell.index, s.cell);
        EXPECT_NEAR(cell.t, s.t, 5e-5);
    }
}

TEST(MeshGeometry, MultipleOfSpacingHasFractionExactlyZero)
{
    // Column 3 of 4208 x 3120: 655 = 5 * 131.
    const zandrel_grid_cell cell = zandrel_grid_cell_at(zandrel_grid_coordinate(655, 131.0), 1, 16);
    EXPECT_EQ(cell.index, 5);
    EXPECT_EQ(float_bits(cell.t), 0u);
}

struct ClampCase {
    const char* name;
    float coordinate;
    int32_t lowest, highest;
    int32_t cell;
    float t;
};

// Beyond the reachable cells the position is clamped to the nearest one the
// grid covers: below, the first cell at t = 0; above, the last at t = 1.
const ClampCase kClampCases[] = {
    {"inside", 3.25f, 1, 16, 3, 0.25f},
    {"lowest cell", 1.5f, 1, 16, 1, 0.5f},
    {"last cell", 16.75f, 1, 16, 16, 0.75f},
    {"just below the first cell", 0.999f, 1, 16, 1, 0.0f},
    {"negative", -7.5f, 0, 17, 0, 0.0f},
    {"far below", -8.2e6f, 1, 12, 1, 0.0f},
    {"exactly past the last cell", 18.0f, 0, 17, 17, 1.0f},
    {"far above", 8.2e6f, 1, 16, 16, 1.0f},
};

TEST(MeshGeometry, CellsOutsideTheGridAreClamped)
{
    for (const ClampCase& c : kClampCases) {
        SCOPED_TRACE(c.name);
        const zandrel_grid_cell cell = zandrel_grid_cell_at(c.coordinate, c.lowest, c.highest);
        EXPECT_EQ(cell.index, c.cell);
        EXPECT_FLOAT_EQ(cell.t, c.t);
    }
}

// Raw (unclamped) cell of a node: the clamp must never act for the sizes
// the host uses.
bool in_range(int32_t position, double spacing, int lowest, int highest)
{
    const double cell = std::floor(static_cast<double>(zandrel_grid_coordinate(position, spacing)));
    return cell >= lowest && cell <= highest;
}

// Nodes j = 0 and 12 are bilinear (cells 0 .. 17), the others bicubic (1 .. 16).
bool columns_in_grid(const zandrel_mesh_geometry& g)
{
    for (int j = 0; j < 13; ++j) {
        const bool border = j == 0 || j == 12;
        if (!in_range(g.x0 + j * g.step_x, 131.0, border ? 0 : 1, border ? 17 : 16))
            return false;
    }
    return true;
}

// Rows i = 0 and 9 are bilinear (cells 0 .. 13); the other rows hold both
// bicubic nodes (1 .. 12) and bilinear ones (j = 0, 12), so 1 .. 12 binds.
bool rows_in_grid(const zandrel_mesh_geometry& g)
{
    for (int i = 0; i < 10; ++i) {
        const bool border = i == 0 || i == 9;
        if (!in_range(g.y0 + i * g.step_y, 130.0, border ? 0 : 1, border ? 13 : 12))
            return false;
    }
    return true;
}

// The whole range 100 .. 4417 x 42 .. 3313 and the mode table keep every
// node inside the grid, so those sizes get exactly the unclamped results.
// The block search couples width and height (both must pass at a k), so
// every pair is placed; the columns of a width (rows of a height) are then
// checked once for each distinct (x0, step) it gets, at most one per k.
TEST(MeshGeometry, HostSizesNeverNeedTheClamp)
{
    struct Seen {
        int count = 0;
        int32_t start[4];
        int32_t step[4];
        bool add(int32_t s, int32_t d)
        {
            for (int i = 0; i < count; ++i)
                if (start[i] == s && step[i] == d)
                    return false;
            start[count] = s;
            step[count] = d;
            ++count;
            return true;
        }
    };
    constexpr int32_t kMinW = 100, kMaxW = 4417, kMinH = 42, kMaxH = 3313;
    std::vector<Seen> widths(kMaxW - kMinW + 1);
    std::vector<Seen> heights(kMaxH - kMinH + 1);
    int placements_out = 0;
    for (int32_t width = kMinW; width <= kMaxW; ++width) {
        for (int32_t height = kMinH; height <= kMaxH; ++height) {
            const zandrel_mesh_geometry g = zandrel_mesh_geometry_for(width, height);
            if (widths[width - kMinW].add(g.x0, g.step_x))
                placements_out += !columns_in_grid(g);
            if (heights[height - kMinH].add(g.y0, g.step_y))
                placements_out += !rows_in_grid(g);
        }
    }
    EXPECT_EQ(placements_out, 0);

    const int32_t kModes[][2] = {{4208, 3120}, {4144, 2332}, {1024, 576}, {1052, 780}};
    for (const auto& m : kModes) {
        SCOPED_TRACE(testing::Message() << m[0] << "x" << m[1]);
        const zandrel_mesh_geometry g = zandrel_mesh_geometry_for(m[0], m[1]);
        EXPECT_TRUE(columns_in_grid(g));
        EXPECT_TRUE(rows_in_grid(g));
    }
}

// Just outside that range the clamp does act, so it is not dead code.
TEST(MeshGeometry, SizesJustOutsideTheRangeLeaveTheGrid)
{
    // 99 halves to 49 like 98: column 1 at Xc = 130, cell 0.
    EXPECT_FALSE(columns_in_grid(zandrel_mesh_geometry_for(99, 3120)));
    // 4418: bw = 192, column 12 at Xc = 83 + 2304 = 2387, cell 18.
    EXPECT_FALSE(columns_in_grid(zandrel_mesh_geometry_for(4418, 3120)));
    // 41: bh = 3, row 1 at Yc = 129, cell 0.
    EXPECT_FALSE(rows_in_grid(zandrel_mesh_geometry_for(4208, 41)));
    // 3314: bh = 192, row 9 at Yc = 94 + 1728 = 1822, cell 14.
    EXPECT_FALSE(rows_in_grid(zandrel_mesh_geometry_for(4208, 3314)));
}

} // namespace
