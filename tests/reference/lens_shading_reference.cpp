// SPDX-License-Identifier: Apache-2.0
// The rescaler, the renormalisation and the lens-shading calibration, from
// the description, with the precision of every step as described:
// coordinates and cubic weights in double, rounded to single; gains in
// single precision, every product rounded before it is added. Positions
// are formed in 64 bits, so any 32-bit size is placed exactly.
#include "reference.h"

#include <math.h>
#include <stddef.h>
#include <string.h>

namespace reference {

namespace {

constexpr int kSrcRows = ROLLOFF_FULL_MESH_ROWS;       // 13
constexpr int kSrcColumns = ROLLOFF_FULL_MESH_COLUMNS; // 17
constexpr int kDstRows = ROLLOFF_MODE_MESH_ROWS;       // 10
constexpr int kDstColumns = ROLLOFF_MODE_MESH_COLUMNS; // 13
// The padding adds one row and one column on every side, 15 x 19 in all, so source entry (r, c)
// sits at (r + 1, c + 1).
constexpr int kGridRows = kSrcRows + 2;
constexpr int kGridColumns = kSrcColumns + 2;
constexpr int kModeEntries = kDstRows * kDstColumns;
constexpr int kPlanes = ROLLOFF_PLANE_COUNT;
constexpr int kFullEntries = kSrcRows * kSrcColumns;

// The offsets move the mesh's origin and are halved before use; f multiplies each mesh step, so a
// smaller mode can cover the same span as the full size.
struct Mode {
    int64_t x_offset, y_offset, f;
};

// The width decides first: 4208 with any height; the others only with
// their own height; any other size at the origin with factor 1.
Mode mode_for(int32_t width, int32_t height)
{
    if (width == 4208)
        return {0, 0, 1};
    if (width == 4144 && height == 2332)
        return {32, 396, 1};
    if (width == 1024 && height == 576)
        return {56, 408, 4};
    if (width == 1052 && height == 780)
        return {0, 0, 4};
    return {0, 0, 1};
}

// A sample lies between node index and node index + 1, at fraction t.
struct Cell {
    int index;
    float t;
};

// floor(coordinate), kept within [lowest, highest]: below, the lowest cell
// at t = 0; beyond, the highest at t = 1.
Cell cell_at(float coordinate, int lowest, int highest)
{
    // The bounds are checked in double before the cast to int, which would be undefined for a
    // coordinate too large for int. floor also sends -0.25 to cell -1, so it is clamped;
    // truncation would give cell 0 with a negative t.
    const double cell = floor(static_cast<double>(coordinate));
    if (cell < lowest)
        return {lowest, 0.0f};
    // A coordinate of exactly highest + 1 lands here too, and t = 1 names that same node, so
    // nothing jumps at the limit.
    if (cell > highest)
        return {highest, 1.0f};
    const int index = static_cast<int>(cell);
    return {index, coordinate - static_cast<float>(index)};
}

// These are the Catmull-Rom weights for four neighbours, which add up to 1. At t = 0 they are 0,
// 1, 0, 0, so a node gives its own value; at t = 0.5 they are -0.0625, 0.5625, 0.5625, -0.0625.
void cubic_weights(float t, float w[4])
{
    const double x = t;
    // The square is formed in single precision and then widened, while the cube is formed in
    // double. Writing x * x here would change low bits of the weights.
    const double x2 = static_cast<double>(t * t);
    const double x3 = x * x2;
    w[0] = static_cast<float>((((x2 + x2) - x3) - x) * 0.5);
    w[1] = static_cast<float>(((3 * x3 - 5 * x2) + 2) * 0.5);
    w[2] = static_cast<float>(((4 * x2 - 3 * x3) + x) * 0.5);
    w[3] = static_cast<float>((x3 - x2) * 0.5);
}

// Entry k of plane c of the table at `table_offset` in the record.
size_t entry_offset(size_t table_offset, int c, int k)
{
    // Planes lie 221 entries apart even where only the first 130 are used, so the stride is
    // kFullEntries and not kModeEntries.
    return table_offset + offsetof(rolloff_table, plane) + sizeof(float) * (kFullEntries * static_cast<size_t>(c) + static_cast<size_t>(k));
}

float table_entry(const uint8_t* record, size_t table_offset, int c, int k)
{
    float v;
    // memcpy allows a record at any alignment, which a float pointer into it would not.
    memcpy(&v, record + entry_offset(table_offset, c, k), sizeof v);
    return v;
}

void set_table_entry(uint8_t* record, size_t table_offset, int c, int k, float v)
{
    memcpy(record + entry_offset(table_offset, c, k), &v, sizeof v);
}

} // namespace

void rescale_plane(const float* src, float* dst, int32_t width, int32_t height)
{
    const Mode mode = mode_for(width, height);
    const int64_t w2 = width >> 1, h2 = height >> 1;
    // Both divisions round up, so 12 columns and 9 rows of blocks cover the half size. For 4208 x
    // 3120 the halves are 2104 and 1560, giving 176 and 174.
    const int64_t cw = (w2 + 11) / 12, ch = (h2 + 8) / 9;
    int64_t bw = 0, bh = 0, ex = 0, ey = 0;
    // Block sizes are rounded up to a multiple of 8, then 4, 2 and 1, and the first that passes is
    // kept. For 1052 x 780 both start at 44: k = 3 gives only 6 units, k = 2 gives 11 and passes.
    // At k = 0 the sizes are taken unconditionally, so the loop always leaves usable values.
    for (int k = 3; k >= 0; --k) {
        const int64_t nx = (cw + (int64_t{1} << k) - 1) >> k, ny = (ch + (int64_t{1} << k) - 1) >> k;
        bw = nx * (int64_t{1} << k);
        bh = ny * (int64_t{1} << k);
        // ex and ey are the surplus of the block mesh over the half size; half of it, rounded up,
        // goes before the origin.
        ex = 12 * bw - w2;
        ey = 9 * bh - h2;
        if (k == 0 || (nx > 8 && ex < bw && ny > 8 && ey < bh))
            break;
    }
    // Adding 131 is one whole cell after the division below and skips the padded column. At 4208 x
    // 3120, ex is 8 and x0 is 127; at 1052 x 780, ex is 2 and f is 4, so x0 is 127 again, with the
    // same step of 176.
    const int64_t x0 = (mode.x_offset >> 1) - mode.f * ((ex + 1) >> 1) + 131;
    const int64_t y0 = (mode.y_offset >> 1) - mode.f * ((ey + 1) >> 1) + 130;

    float g[kGridRows][kGridColumns];
    for (int r = 0; r < kSrcRows; ++r)
        for (int c = 0; c < kSrcColumns; ++c)
            g[r + 1][c + 1] = src[kSrcColumns * r + c];
    // The padding continues the slope of the two nearest source entries: 10 on the edge and 12
    // inside give 8. Corners do this along the diagonal. Every padded entry reads source entries
    // only, so the order of these steps is free.
    g[0][0] = (g[1][1] + g[1][1]) - g[2][2];
    g[14][0] = (g[13][1] + g[13][1]) - g[12][2];
    g[14][18] = (g[13][17] + g[13][17]) - g[12][16];
    g[0][18] = (g[1][17] + g[1][17]) - g[2][16];
    for (int q = 1; q <= 13; ++q) {
        g[q][0] = (g[q][1] + g[q][1]) - g[q][2];
        g[q][18] = (g[q][17] + g[q][17]) - g[q][16];
    }
    for (int c = 1; c <= 17; ++c) {
        g[0][c] = (g[1][c] + g[1][c]) - g[2][c];
        g[14][c] = (g[13][c] + g[13][c]) - g[12][c];
    }

    for (int i = 0; i < kDstRows; ++i) {
        const float yf = static_cast<float>(static_cast<double>(y0 + i * mode.f * bh) / 130.0);
        for (int j = 0; j < kDstColumns; ++j) {
            const float xf = static_cast<float>(static_cast<double>(x0 + j * mode.f * bw) / 131.0);
            float v;
            // Nodes on the rim of the output mesh are interpolated linearly from a 2 x 2 patch,
            // which may include the padding. Inner nodes use the 4 x 4 cubic.
            if (i == 0 || i == kDstRows - 1 || j == 0 || j == kDstColumns - 1) {
                const Cell row = cell_at(yf, 0, 13);
                const Cell col = cell_at(xf, 0, 17);
                const int iy = row.index, ix = col.index;
                const float upper = col.t * g[iy][ix + 1] + (1.0f - col.t) * g[iy][ix];
                const float lower = col.t * g[iy + 1][ix + 1] + (1.0f - col.t) * g[iy + 1][ix];
                v = row.t * lower + (1.0f - row.t) * upper;
            } else {
                // The cubic reads from index - 1 to index + 2, so cells 1 to 12 and 1 to 16 keep
                // it inside the 15 x 19 grid. Wider limits would read past its edge.
                const Cell row = cell_at(yf, 1, 12);
                const Cell col = cell_at(xf, 1, 16);
                float wx[4], wy[4], h[4];
                cubic_weights(col.t, wx);
                cubic_weights(row.t, wy);
                for (int q = 0; q < 4; ++q) {
                    const float* cells = &g[row.index - 1 + q][col.index - 1];
                    // Rows are combined first, then the four results by column weight. The sums
                    // run strictly left to right, because regrouping them can change the last
                    // bits.
                    h[q] = wx[0] * cells[0];
                    h[q] = h[q] + wx[1] * cells[1];
                    h[q] = h[q] + wx[2] * cells[2];
                    h[q] = h[q] + wx[3] * cells[3];
                }
                v = wy[0] * h[0];
                v = v + wy[1] * h[1];
                v = v + wy[2] * h[2];
                v = v + wy[3] * h[3];
            }
            dst[kDstColumns * i + j] = v;
        }
    }
}

void normalize_table(rolloff_table* table)
{
    // The order can show only when the minimum is zero: +0 and -0 compare equal, so the one met
    // first stays in m and sets the sign of the factor.
    static const int kPlaneOrder[kPlanes] = {0, 3, 1, 2};
    // Starting at 1.0 leaves a table alone when no entry is below 1. With a smallest entry of 0.5
    // the factor is 2 and that entry becomes 1.0.
    float m = 1.0f;
    for (int k = 0; k < kModeEntries; ++k)
        for (int c : kPlaneOrder)
            if (table->plane[c][k] < m)
                m = table->plane[c][k];
    // The reciprocal is rounded once and then multiplied in; dividing each entry by m could differ
    // in the last bit.
    const float factor = 1.0f / m;
    for (int c = 0; c < kPlanes; ++c)
        for (int k = 0; k < kModeEntries; ++k)
            table->plane[c][k] = table->plane[c][k] * factor;
}

void lens_shading_calibration(const uint8_t* eeprom, uint8_t* record, int32_t width, int32_t height)
{
    constexpr size_t kGolden = LSC_GOLDEN_TABLE_OFFSET;
    float unit[kPlanes][kFullEntries];
    float golden[kPlanes][kFullEntries];
    float golden_work[kPlanes][kModeEntries];
    float unit_work[kPlanes][kModeEntries];
    for (int c = 0; c < kPlanes; ++c) {
        for (int i = 0; i < kFullEntries; ++i) {
            const size_t at = EEPROM_LSC_PLANE0_OFFSET + EEPROM_LSC_PLANE_BYTES * static_cast<size_t>(c) + 2 * static_cast<size_t>(i);
            unit[c][i] = static_cast<float>(eeprom[at] | eeprom[at + 1] << 8) / 4095.0f;
            golden[c][i] = table_entry(record, kGolden, c, i) / 4095.0f;
            // The golden table in the record is overwritten, so a second run on the same record
            // would divide it by 4095 again. Each run needs a fresh copy.
            set_table_entry(record, kGolden, c, i, golden[c][i]);
        }
        // Both planes are rescaled once per colour plane, before the table loop, and the results
        // serve all the rolloff tables.
        rescale_plane(golden[c], golden_work[c], width, height);
        rescale_plane(unit[c], unit_work[c], width, height);
    }
    for (int n = 0; n < LSC_ROLLOFF_TABLE_COUNT; ++n) {
        const size_t offset = LSC_ROLLOFF_TABLE_OFFSET(n);
        // Only entries 0 to 129 of each plane are read and written: the
        // header word and the other entries are the host's, and the record
        // ends with entry 129 of the last table's last plane.
        rolloff_table t = {};
        for (int c = 0; c < kPlanes; ++c)
            for (int k = 0; k < kModeEntries; ++k)
                t.plane[c][k] = table_entry(record, offset, c, k) * (golden_work[c][k] / unit_work[c][k]);
        normalize_table(&t);
        for (int c = 0; c < kPlanes; ++c)
            for (int k = 0; k < kModeEntries; ++k)
                set_table_entry(record, offset, c, k, t.plane[c][k]);
    }
}

} // namespace reference
