// SPDX-License-Identifier: Apache-2.0
// Heatmaps of gain meshes: one panel per colour channel in a 2 x 2 grid,
// every node a square cell printed with its value, node indices along both
// edges, a colour bar with its values on the right, a title and a subtitle
// on top, and a key for cells that are not finite.
#ifndef ZANDREL_INSPECT_PLOT_HEATMAP_H
#define ZANDREL_INSPECT_PLOT_HEATMAP_H

#include <string>
#include <vector>

#include "plot/canvas.h"
#include "plot/colour_scale.h"

namespace zandrel_plot {

struct HeatmapPanel {
    std::string title;
    int columns = 0;
    int rows = 0;
    std::vector<float> values; // rows x columns, row after row: values[column + row * columns]
};

struct HeatmapView {
    std::string title;
    std::string subtitle;
    std::string value_label; // above the colour bar, with its unit
    int decimals = 2;        // of the cell values; the bar's values get one more
    // Diverging colours (blue, grey, red) centred on `centre`, for ratios;
    // otherwise the sequential scale.
    bool diverging = false;
    float centre = 1.0f;
    // A colour range set by the caller, so that pictures share one (unit
    // and golden mesh, or every unit of a lot); otherwise the range of the
    // finite values. A diverging range is made symmetric about the centre.
    bool fixed_scale = false;
    float scale_low = 0.0f;
    float scale_high = 1.0f;
    std::vector<HeatmapPanel> panels; // up to four; all of one size
};

// The colours of the view: its fixed range or that of its finite values,
// symmetric about the centre when diverging.
ColourScale heatmap_scale(const HeatmapView& view);

// Cell edge in pixels: 28 for meshes wider than 13 nodes, 36 otherwise.
int heatmap_cell_size(int columns);

Drawing heatmap_drawing(const HeatmapView& view);

} // namespace zandrel_plot

#endif
