// Heatmap pictures of gain meshes: one panel per colour channel in a 2 x 2
// grid, every node a square cell printed with its value, a colour bar with
// labelled ticks on the right, a title and a subtitle on top. Text is drawn
// with the built-in 5 x 7 font, so nothing but libpng is needed.
#ifndef ZANDREL_TOOLS_HEATMAP_H
#define ZANDREL_TOOLS_HEATMAP_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace zandrel_inspect {

struct HeatmapPanel {
    std::string title;
    int columns = 0;
    int rows = 0;
    std::vector<float> values; // rows x columns, row after row
};

struct HeatmapView {
    std::string title;
    std::string subtitle;
    std::string value_label; // above the colour bar
    int decimals = 2;        // of the cell values and tick labels
    // Diverging colours (blue, white, red) centred on `centre`, for ratios;
    // otherwise a dark-to-bright sequential scale.
    bool diverging = false;
    float centre = 1.0f;
    // A colour scale set by the caller, so that two pictures (unit and
    // golden mesh) share one; otherwise the scale spans the finite values.
    bool fixed_scale = false;
    float scale_low = 0.0f;
    float scale_high = 1.0f;
    std::vector<HeatmapPanel> panels; // up to four; all of one size
};

struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels; // RGB, 8 bits each, row after row
};

// Cell edge in pixels: 36 for meshes wider than 13 nodes, 44 otherwise.
int heatmap_cell_size(int columns);

RgbImage render_heatmap(const HeatmapView& view);

// Writes an 8-bit RGB PNG. On failure returns false with a reason.
bool write_png(const RgbImage& image, std::FILE* file, std::string& error);

} // namespace zandrel_inspect

#endif
