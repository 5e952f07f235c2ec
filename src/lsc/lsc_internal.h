// SPDX-License-Identifier: Apache-2.0
// Lens-shading functions internal to the library.
//
// Not exported: the shared library hides them, and tests reach them by
// linking zandrel_static, which is built from the same objects.
#ifndef ZANDREL_LSC_INTERNAL_H
#define ZANDREL_LSC_INTERNAL_H

#include <stdint.h>

#include "zandrel_eeprom.h"

// Placement of one sensor mode's 13 x 10 mesh on the padded source grid, in
// half-resolution units of the full pixel array (see mesh_rescale.cpp).
// Signed 32-bit, as the host computes them; no size from INT_MIN to INT_MAX
// overflows them (mesh_rescale.cpp says why).
struct zandrel_mesh_geometry {
    int32_t block_w;  // bw: node spacing of the output mode, its own units
    int32_t block_h;  // bh
    int32_t excess_x; // exX = 12 bw - W2
    int32_t excess_y; // exY = 9 bh - H2
    int32_t shift_x;  // hx = f ((exX + 1) >> 1)
    int32_t shift_y;  // hy = f ((exY + 1) >> 1)
    int32_t step_x;   // f bw
    int32_t step_y;   // f bh
    int32_t x0;       // first column of nodes, one source spacing (131) added
    int32_t y0;       // first row of nodes, one source spacing (130) added
};

zandrel_mesh_geometry zandrel_mesh_geometry_for(int32_t width, int32_t height);

// Position (x or y, half-resolution units plus one spacing) divided by the
// source spacing (131.0 across, 130.0 down) in double precision and rounded
// to single: the coordinate on the padded grid.
float zandrel_grid_coordinate(int32_t position, double spacing);

// A coordinate split into the grid cell it falls in and the fraction within
// it, with the cell kept in [lowest, highest] (see mesh_rescale.cpp).
struct zandrel_grid_cell {
    int32_t index;
    float t; // 0 <= t <= 1
};

zandrel_grid_cell zandrel_grid_cell_at(float coordinate, int32_t lowest, int32_t highest);

// The cell ranges in which every grid node an interpolation reads exists:
// bilinear reads index and index + 1, bicubic index - 1 to index + 2.
constexpr int32_t kBilinearLastColumn = 17;
constexpr int32_t kBilinearLastRow = 13;
constexpr int32_t kBicubicLastColumn = 16;
constexpr int32_t kBicubicLastRow = 12;

// Catmull-Rom weights for the node before a cell, its start, its end and
// the node after it, each rounded to single precision.
struct zandrel_cubic_weights {
    float w[4];
};

// Where the 130 output nodes of one size sample the padded grid: a row cell
// per output row and a column cell per output column (bilinear and bicubic
// ranges apart, as the clamps differ), the Catmull-Rom weights of the
// interior rows and columns, and the grid rows that the interior nodes read.
// It depends on the width and height alone, so one lens-shading call forms
// it once for its eight planes; every value is the one a node-by-node
// computation gives, bit for bit.
struct zandrel_mesh_sampling {
    zandrel_grid_cell row_bilinear[ROLLOFF_MODE_MESH_ROWS];
    zandrel_grid_cell row_bicubic[ROLLOFF_MODE_MESH_ROWS];       // rows 1 .. 8
    zandrel_cubic_weights row_weights[ROLLOFF_MODE_MESH_ROWS];   // rows 1 .. 8
    zandrel_grid_cell column_bilinear[ROLLOFF_MODE_MESH_COLUMNS];
    zandrel_grid_cell column_bicubic[ROLLOFF_MODE_MESH_COLUMNS];     // columns 1 .. 11
    zandrel_cubic_weights column_weights[ROLLOFF_MODE_MESH_COLUMNS]; // columns 1 .. 11
    int32_t first_bicubic_grid_row; // lowest row.index - 1 of rows 1 .. 8
    int32_t last_bicubic_grid_row;  // highest row.index + 2 of rows 1 .. 8
};

void zandrel_mesh_sampling_for(int32_t width, int32_t height, zandrel_mesh_sampling* sampling);

// mesh_rolloff_V4_ScaleMesh_latest with a result: false when the scratch
// grid could not be had (the failure line is logged and dst is untouched).
bool zandrel_rescale_plane(const float* src, float* dst, int32_t width, int32_t height);

// The same with the sampling of its size formed beforehand: one scratch
// grid per call all the same, and the same failure.
bool zandrel_rescale_plane_sampled(const zandrel_mesh_sampling& sampling, const float* src, float* dst);

// Rescales the four planes of src into the first 130 entries of the planes of
// dst (plane 0, 1, 2, 3 in this order); neither header word is touched.
// Every plane is attempted; the result is false if any of them could not be
// written for want of scratch memory.
bool zandrel_scale_rolloff_table(const rolloff_table* src, rolloff_table* dst, int32_t width, int32_t height);
bool zandrel_scale_rolloff_table_sampled(const zandrel_mesh_sampling& sampling, const rolloff_table* src,
                                         rolloff_table* dst);

// The three working tables of one lens-shading calibration, as the
// operation keeps them on its stack. Their header words are never touched.
struct zandrel_lsc_working_tables {
    rolloff_table unit_mesh;   // the EEPROM's mesh as gains, all 221 entries of each plane
    rolloff_table golden_work; // the golden table rescaled: entries 0 .. 129 of each plane
    rolloff_table unit_work;   // the unit mesh rescaled: entries 0 .. 129 of each plane
};

// The calibration up to its ratios: builds the unit mesh from the EEPROM's
// lens-shading planes, divides the golden table by 4095 in place (every
// call divides again) and rescales it and the unit mesh to the sensor
// mode. False when a plane could not be rescaled for want of scratch
// memory; the golden table is divided all the same. The lens-shading
// operation runs exactly this, so a caller that gives it a copy of the
// host's golden table sees the tables the operation works with.
bool zandrel_lsc_prepare_working_tables(const uint8_t* eeprom, rolloff_table* golden, int32_t width, int32_t height,
                                        zandrel_lsc_working_tables* work);

// The correction factor at entry k (0 .. 129) of plane c: golden gain over
// unit gain, in single precision. Never tested: a unit gain of 0 gives
// +inf or NaN.
inline float zandrel_lsc_ratio(const zandrel_lsc_working_tables& work, int c, int k)
{
    return work.golden_work.plane[c][k] / work.unit_work.plane[c][k];
}

#endif
