// SPDX-License-Identifier: Apache-2.0
// Rolloff mesh rescaling: one 17 x 13 gain plane of the full pixel array to
// the 13 x 10 mesh of the sensor mode in use.
//
// Units are half-resolution units (two sensor pixels) of the full array,
// 2104 x 1560 of them. Source node (r, c) lies at x = 131 c, y = 130 r; the
// padded grid puts it at grid row r + 1, column c + 1 and adds a ring of
// extrapolated nodes one spacing outside the mesh:
//
//   grid column g:  0     1     2    ...    17    18
//   x:           -131     0   131    ...  2096  2227
//                  +-----+-----+-- ... --+-----+
//   grid row 0     | e     e     e         e     e |  y = -130   e = (a + a) - b
//   grid row 1     | e   (0,0) (0,1)     (0,16)  e |  y = 0
//      ...         |                                |
//   grid row 13    | e  (12,0)          (12,16)  e |  y = 1560
//   grid row 14    | e     e     e         e     e |  y = 1690
//
// An output node at (Xc, Yc) (positions with one spacing added, so that
// Xc / 131 and Yc / 130 are grid coordinates) is interpolated bilinearly on
// the output mesh's outer ring and bicubically (Catmull-Rom) inside it.
//
// The source is copied whole into the grid before the first destination
// entry is written, so source and destination may overlap. Only the first
// 130 destination entries are written; the destination is never read.
#include <math.h>
#include <stdlib.h>

#include "common/float_semantics.h"
#include "zandrel_eeprom.h"

#include "common/export.h"
#include "common/log.h"
#include "lsc/lsc_internal.h"

ZANDREL_FLOAT_CODE_BEGIN

using zandrel::product;
using zandrel::twice;

namespace {

constexpr int kSrcColumns = ROLLOFF_FULL_MESH_COLUMNS; // 17
constexpr int kSrcRows = ROLLOFF_FULL_MESH_ROWS;       // 13
constexpr int kDstColumns = ROLLOFF_MODE_MESH_COLUMNS; // 13
constexpr int kDstRows = ROLLOFF_MODE_MESH_ROWS;       // 10

constexpr int kGridColumns = kSrcColumns + 2; // 19
constexpr int kGridRows = kSrcRows + 2;       // 15
constexpr size_t kGridBytes = sizeof(float) * kGridColumns * kGridRows;
static_assert(kGridBytes == 1140, "the scratch grid is 15 x 19 floats");

static_assert(kBilinearLastColumn + 1 == kGridColumns - 1 && kBilinearLastRow + 1 == kGridRows - 1,
              "a bilinear cell reads index and index + 1");
static_assert(kBicubicLastColumn + 2 == kGridColumns - 1 && kBicubicLastRow + 2 == kGridRows - 1,
              "a bicubic cell reads index - 1 to index + 2");

// Source spacing in half-resolution units: 131 across (not 131.5: 16
// spacings of 131 end at 2096, short of 2104), 130 down.
constexpr int32_t kSpacingX = 131;
constexpr int32_t kSpacingY = 130;

// The output mesh is 12 blocks across and 9 down.
constexpr int32_t kBlocksX = kDstColumns - 1;
constexpr int32_t kBlocksY = kDstRows - 1;

// Where a sensor mode's window lies in the full 4208 x 3120 array, in
// sensor pixels, and how many sensor pixels one output pixel stands for in
// each direction. A height of 0 matches any height.
struct sensor_mode {
    int32_t width;
    int32_t height;
    int32_t x_offset;
    int32_t y_offset;
    int32_t scale;
};

// 4144 x 2332 starts at line 396, not 394: the window is two lines below
// the middle of the 3120 lines.
constexpr sensor_mode kSensorModes[] = {
    {4208, 0, 0, 0, 1},
    {4144, 2332, 32, 396, 1},
    {1024, 576, 56, 408, 4},
    {1052, 780, 0, 0, 4},
};
constexpr sensor_mode kOtherSize = {0, 0, 0, 0, 1};

// The width decides first; a listed width with another height is any other
// size.
sensor_mode find_sensor_mode(int32_t width, int32_t height)
{
    for (const sensor_mode& mode : kSensorModes) {
        if (mode.width != width)
            continue;
        if (mode.height == 0 || mode.height == height)
            return mode;
        break;
    }
    return kOtherSize;
}

// The host halves sizes and rounds block counts with an arithmetic right
// shift, also of negative values; C++17 leaves that to the compiler, so the
// build insists on it.
static_assert((-3 >> 1) == -2 && (-1 >> 3) == -1, "right shift of a negative int must be arithmetic");

// The block for a granule of 2^k: the count of cells per block rounded up
// to whole granules, n = (cells + 2^k - 1) >> k, block = n * 2^k (a product:
// shifting a negative n left would be undefined), and the excess of
// `blocks` such blocks over the halved size.
struct block_fit {
    int32_t block;
    int32_t excess;
};

block_fit fit_blocks(int32_t cells, int k, int32_t blocks, int32_t half_size)
{
    const int32_t granule = int32_t{1} << k;
    const int32_t block = ((cells + granule - 1) >> k) * granule;
    return {block, blocks * block - half_size};
}

} // namespace

// Why 32 bits never overflow, for any width and height from INT_MIN to
// INT_MAX (B = 12 blocks across, 9 down):
//   |W2| <= 2^30, so cells = (W2 + B - 1) / B has |cells| <= 2^30 / B + 1;
//   block lies in [cells, cells + 7] (cells rounded up to 2^k);
//   excess = B block - W2 lies in [0, 9 B - 2] (truncating division puts
//   B cells within B - 1 of W2 + B - 1), so the shift is small and >= 0;
//   step = f block with f = 1 except for the two listed f = 4 modes;
//   a node position x0 + 12 step stays within about 2^30 + 200.
zandrel_mesh_geometry zandrel_mesh_geometry_for(int32_t width, int32_t height)
{
    const sensor_mode mode = find_sensor_mode(width, height);
    const int32_t w2 = width >> 1;
    const int32_t h2 = height >> 1;
    // W2 / 12 and H2 / 9 rounded up for the sizes that occur (truncating
    // division, as the host computes it).
    const int32_t cw = (w2 + kBlocksX - 1) / kBlocksX;
    const int32_t ch = (h2 + kBlocksY - 1) / kBlocksY;

    // Coarsest granule first: a block that is a multiple of 8 (then 4, then
    // 2) is taken when both blocks exceed 8 granules and 12 x 9 of them
    // overshoot by less than one block; granule 1 is taken without a test.
    block_fit fx = {0, 0};
    block_fit fy = {0, 0};
    for (int k = 3; k >= 0; --k) {
        fx = fit_blocks(cw, k, kBlocksX, w2);
        fy = fit_blocks(ch, k, kBlocksY, h2);
        if (k == 0)
            break;
        // n > 8 granules, i.e. block > 8 * 2^k.
        const int32_t limit = int32_t{8} << k;
        const bool wide = fx.block > limit && fx.excess < fx.block;
        const bool tall = fy.block > limit && fy.excess < fy.block;
        if (wide && tall)
            break;
    }

    // The halving of the excess is rounded up before the scaling by f, so an
    // odd excess gives the left (top) side the larger half.
    zandrel_mesh_geometry g;
    g.block_w = fx.block;
    g.block_h = fy.block;
    g.excess_x = fx.excess;
    g.excess_y = fy.excess;
    g.shift_x = mode.scale * ((fx.excess + 1) >> 1);
    g.shift_y = mode.scale * ((fy.excess + 1) >> 1);
    g.step_x = mode.scale * fx.block;
    g.step_y = mode.scale * fy.block;
    g.x0 = (mode.x_offset >> 1) - g.shift_x + kSpacingX;
    g.y0 = (mode.y_offset >> 1) - g.shift_y + kSpacingY;
    return g;
}

float zandrel_grid_coordinate(int32_t position, double spacing)
{
    const double quotient = static_cast<double>(position) / spacing;
    return static_cast<float>(quotient);
}

// Sizes whose nodes would leave the padded grid (very small or negative
// ones, ones far larger than the array) get their sample position clamped
// into the part of the grid the interpolation can reach: a coordinate below
// the first usable cell samples that cell at t = 0, one beyond the last
// samples it at t = 1, i.e. the nearest position the grid covers, so the
// value never leaves the grid's range and nothing outside it is read.
// Every coordinate the host's sizes produce (every size from 100 to 4417 by
// 42 to 3313 pixels, and the sensor-mode table) already lies inside, so
// those keep the exact cell and fraction.
zandrel_grid_cell zandrel_grid_cell_at(float coordinate, int32_t lowest, int32_t highest)
{
    const double cell = floor(static_cast<double>(coordinate));
    if (cell < lowest)
        return {lowest, 0.0f};
    if (cell > highest)
        return {highest, 1.0f};
    const int32_t index = static_cast<int32_t>(cell);
    // Exact: coordinate and index agree in every bit above the fraction.
    return {index, coordinate - static_cast<float>(index)};
}

namespace {

// Catmull-Rom weights (cubic convolution, a = -0.5) for a fraction t, for
// the nodes before the cell, at its start, at its end and after it. The
// polynomials are evaluated in double from t, t^2 rounded to single and
// t^3 = t * (t^2) in double, then each weight is rounded to single. At
// t = 0 they are exactly 0, 1, 0, 0; at t = 1 exactly 0, 0, 1, 0. Every
// product is a zandrel::product, rounded before anything is added to it
// (common/float_semantics.h).
zandrel_cubic_weights catmull_rom_weights(float t)
{
    const double x = t;
    const double x2 = static_cast<double>(product(t, t)); // product in single precision
    const double x3 = product(x, x2);
    zandrel_cubic_weights cw;
    cw.w[0] = static_cast<float>(product((twice(x2) - x3) - x, 0.5));
    cw.w[1] = static_cast<float>(product((product(3.0, x3) - product(5.0, x2)) + 2.0, 0.5));
    cw.w[2] = static_cast<float>(product((product(4.0, x2) - product(3.0, x3)) + x, 0.5));
    cw.w[3] = static_cast<float>(product(x3 - x2, 0.5));
    return cw;
}

// w0 v[0] + w1 v[stride] + w2 v[2 stride] + w3 v[3 stride] in single
// precision, left to right, every product rounded before it is added.
float weighted_sum4(const zandrel_cubic_weights& cw, const float* v, int stride)
{
    float sum = product(cw.w[0], v[0]);
    sum = sum + product(cw.w[1], v[stride]);
    sum = sum + product(cw.w[2], v[2 * stride]);
    sum = sum + product(cw.w[3], v[3 * stride]);
    return sum;
}

// 2a - b as the host computes it, (a + a) - b in single precision.
float extrapolate(float a, float b)
{
    return twice(a) - b;
}

// The grid is kept row by row, as the source is (G[q][g] at 19 q + g): it
// is filled by runs of 17 consecutive nodes, and the four grid columns a
// bicubic node reads lie side by side.
float* grid_at(float* grid, int row, int column)
{
    return grid + row * kGridColumns + column;
}

const float* grid_at(const float* grid, int row, int column)
{
    return grid + row * kGridColumns + column;
}

// Source node (r, c) to grid row r + 1, column c + 1, then the border ring.
// Every border value comes from two source nodes, never from another border
// value: the corners are diagonal extrapolations.
void fill_padded_grid(float* grid, const float* src)
{
    for (int r = 0; r < kSrcRows; ++r)
        for (int c = 0; c < kSrcColumns; ++c)
            *grid_at(grid, r + 1, c + 1) = src[r * kSrcColumns + c];

    const int last_row = kGridRows - 1;    // 14
    const int last_col = kGridColumns - 1; // 18
    const float* read = grid;
    auto g = [read](int q, int c) { return *grid_at(read, q, c); };
    *grid_at(grid, 0, 0) = extrapolate(g(1, 1), g(2, 2));
    *grid_at(grid, last_row, 0) = extrapolate(g(last_row - 1, 1), g(last_row - 2, 2));
    *grid_at(grid, last_row, last_col) = extrapolate(g(last_row - 1, last_col - 1), g(last_row - 2, last_col - 2));
    *grid_at(grid, 0, last_col) = extrapolate(g(1, last_col - 1), g(2, last_col - 2));
    for (int q = 1; q < last_row; ++q) {
        *grid_at(grid, q, 0) = extrapolate(g(q, 1), g(q, 2));
        *grid_at(grid, q, last_col) = extrapolate(g(q, last_col - 1), g(q, last_col - 2));
    }
    for (int c = 1; c < last_col; ++c) {
        *grid_at(grid, 0, c) = extrapolate(g(1, c), g(2, c));
        *grid_at(grid, last_row, c) = extrapolate(g(last_row - 1, c), g(last_row - 2, c));
    }
}

// Bilinear on the cell (row.index, col.index): reads two rows and two
// columns. Single precision, every product rounded; 1 - t is a
// single-precision difference.
float interpolate_bilinear(const float* grid, zandrel_grid_cell row, zandrel_grid_cell col)
{
    const float* upper_row = grid_at(grid, row.index, col.index); // columns index, index + 1
    const float* lower_row = upper_row + kGridColumns;              // the next row
    const float sx = 1.0f - col.t;
    const float sy = 1.0f - row.t;
    const float upper = product(col.t, upper_row[1]) + product(sx, upper_row[0]);
    const float lower = product(col.t, lower_row[1]) + product(sx, lower_row[0]);
    return product(row.t, lower) + product(sy, upper);
}

// The 130 nodes into dst[13 i + j]. The outer ring (i = 0, 9, j = 0, 12) is
// bilinear, the rest bicubic: each of the grid rows index - 1 to index + 2
// reduced across its four columns first, then the four row sums. A row's
// reduction for an output column depends on the grid row and the column's
// cell and weights only, so it is formed once for every grid row the
// interior reads and shared by the output rows that read it: the same
// products and sums, in the same order, as a reduction per node. The
// reductions are kept by grid row, so that the row sums of one output row
// read consecutive output columns, which a vector unit takes four at a
// time; the sums of each node are still formed in the same order.
void sample_mode_mesh(const float* grid, const zandrel_mesh_sampling& s, float* dst)
{
    float across[kGridRows][kDstColumns]; // [grid row][output column 1 .. 11]
    for (int g = s.first_bicubic_grid_row; g <= s.last_bicubic_grid_row; ++g) {
        const float* grid_row = grid_at(grid, g, 0);
        for (int j = 1; j < kDstColumns - 1; ++j)
            across[g][j] = weighted_sum4(s.column_weights[j], grid_row + s.column_bicubic[j].index - 1, 1);
    }

    for (int i = 1; i < kDstRows - 1; ++i) {
        float* out = dst + i * kDstColumns;
        const float* first_row = across[s.row_bicubic[i].index - 1];
        // A copy: the stores into dst cannot change it, so it stays in
        // registers across the row.
        const zandrel_cubic_weights weights = s.row_weights[i];
        for (int j = 1; j < kDstColumns - 1; ++j)
            out[j] = weighted_sum4(weights, first_row + j, kDstColumns);
    }

    auto bilinear_node = [grid, &s, dst](int i, int j) {
        dst[i * kDstColumns + j] = interpolate_bilinear(grid, s.row_bilinear[i], s.column_bilinear[j]);
    };
    for (int j = 0; j < kDstColumns; ++j) {
        bilinear_node(0, j);
        bilinear_node(kDstRows - 1, j);
    }
    for (int i = 1; i < kDstRows - 1; ++i) {
        bilinear_node(i, 0);
        bilinear_node(i, kDstColumns - 1);
    }
}

// One axis of the output mesh: node n at the position first + n step
// (32-bit, as the host computes it) divided by the source spacing once, its
// bilinear and bicubic cells, and the Catmull-Rom weights of the bicubic
// one. The bicubic cells and weights of the outer ring are never read.
struct axis_samples {
    zandrel_grid_cell* bilinear;
    zandrel_grid_cell* bicubic;
    zandrel_cubic_weights* weights;
};

void sample_axis(int nodes, int32_t first, int32_t step, int32_t spacing, int32_t last_bilinear,
                 int32_t last_bicubic, axis_samples out)
{
    for (int n = 0; n < nodes; ++n) {
        const int32_t position = first + n * step;
        const float coordinate = zandrel_grid_coordinate(position, static_cast<double>(spacing));
        out.bilinear[n] = zandrel_grid_cell_at(coordinate, 0, last_bilinear);
        out.bicubic[n] = zandrel_grid_cell_at(coordinate, 1, last_bicubic);
        out.weights[n] = catmull_rom_weights(out.bicubic[n].t);
    }
}

} // namespace

// Row i's coordinate from Yc = y0 + i stepY, column j's from
// Xc = x0 + j stepX, each divided once: the values a node-by-node
// computation forms for every node of that row or column.
void zandrel_mesh_sampling_for(int32_t width, int32_t height, zandrel_mesh_sampling* sampling)
{
    const zandrel_mesh_geometry geo = zandrel_mesh_geometry_for(width, height);
    zandrel_mesh_sampling& s = *sampling;
    sample_axis(kDstRows, geo.y0, geo.step_y, kSpacingY, kBilinearLastRow, kBicubicLastRow,
                {s.row_bilinear, s.row_bicubic, s.row_weights});
    sample_axis(kDstColumns, geo.x0, geo.step_x, kSpacingX, kBilinearLastColumn, kBicubicLastColumn,
                {s.column_bilinear, s.column_bicubic, s.column_weights});
    // The step may be of either sign (negative sizes), so the interior's
    // grid rows are bounded from every interior row.
    s.first_bicubic_grid_row = kGridRows;
    s.last_bicubic_grid_row = -1;
    for (int i = 1; i < kDstRows - 1; ++i) {
        const int32_t index = s.row_bicubic[i].index;
        if (index - 1 < s.first_bicubic_grid_row)
            s.first_bicubic_grid_row = index - 1;
        if (index + 2 > s.last_bicubic_grid_row)
            s.last_bicubic_grid_row = index + 2;
    }
}

bool zandrel_rescale_plane_sampled(const zandrel_mesh_sampling& sampling, const float* src, float* dst)
{
    float* grid = static_cast<float*>(malloc(kGridBytes));
    if (grid == nullptr) {
        ZANDREL_LOG("mesh_rolloff_V4_ScaleMesh_latest", 450, "%s:%d failed\n");
        return false;
    }
    fill_padded_grid(grid, src);
    sample_mode_mesh(grid, sampling, dst);
    free(grid);
    return true;
}

bool zandrel_rescale_plane(const float* src, float* dst, int32_t width, int32_t height)
{
    zandrel_mesh_sampling sampling;
    zandrel_mesh_sampling_for(width, height, &sampling);
    return zandrel_rescale_plane_sampled(sampling, src, dst);
}

ZANDREL_EXPORT void mesh_rolloff_V4_ScaleMesh_latest(const float* src, float* dst, int32_t width, int32_t height)
{
    // The host's signature has no result; a failure shows only in the log.
    (void)zandrel_rescale_plane(src, dst, width, height);
}

ZANDREL_FLOAT_CODE_END
