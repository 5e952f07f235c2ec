// SPDX-License-Identifier: Apache-2.0
#include "plot/heatmap.h"

#include <algorithm>
#include <cmath>

#include "plot/axes.h"
#include "plot/colour_scale.h"

namespace zandrel_plot {

namespace {

// Layout, in pixels:
//
//   margin
//   title
//   subtitle
//   +---------------------------+   +---------------------------+   label
//   | panel title               |   | panel title               |   +--+  high
//   |      column   0  1  2 ... |   |                           |   |  |
//   |  row 0 [cells ..........] |   |                           |   |  |
//   |      1 [cells ..........] |   |                           |   |  |
//   +---------------------------+   +---------------------------+   |  |
//   (second row of panels)                                          +--+  low
//   key for cells that are not finite
constexpr int kMargin = 20;
// The header holds the title and the subtitle, centred 10 and 36 pixels below the margin. Both
// layout_of and draw add up these constants, so a change to one of them moves the picture's size
// and its contents together.
constexpr int kHeaderHeight = 64;
constexpr int kPanelGap = 30;
constexpr int kBarGap = 34;
constexpr int kBarWidth = 26;
constexpr int kTickLength = 6;
// Odd, so that the middle tick of a diverging scale sits on its centre.
constexpr int kTicks = 5;
constexpr int kRowIndexWidth = 30;
constexpr int kColumnIndexHeight = 18;
constexpr int kPanelTitleHeight = 24;
constexpr int kKeyHeight = 30;

} // namespace

// One pass over every panel finds a common range, so equal values get equal colours in all panels.
// With no finite value at all the range stays 0 to 1, unless the caller's fixed range replaces it.
ColourScale heatmap_scale(const HeatmapView& view)
{
    bool any = false;
    float low = 0.0f, high = 1.0f;
    for (const HeatmapPanel& panel : view.panels)
        for (float v : panel.values) {
            if (!std::isfinite(v))
                continue;
            // The first finite value replaces the starting 0 and 1 outright. Without that, values
            // from 2.0 to 2.8 would give a range that begins at 0.
            low = any ? std::min(low, v) : v;
            high = any ? std::max(high, v) : v;
            any = true;
        }
    if (view.fixed_scale) {
        low = view.scale_low;
        high = view.scale_high;
    }
    // The end farther from the centre sets the half width. Values from 0.9 to 1.3 around a centre
    // of 1.0 give a half width of 0.3, so the range becomes 0.7 to 1.3. A fixed range goes through
    // this step as well.
    if (view.diverging) {
        const float half = std::max(std::fabs(low - view.centre), std::fabs(high - view.centre));
        low = view.centre - half;
        high = view.centre + half;
    }
    // Equal ends are pushed apart, so that the range has a width. A mesh of nothing but 2.0
    // becomes 1.998 to 2.002, and one of nothing but 0 gets the floor of 1e-6 on each side. Both
    // ends move by the same amount, which keeps a diverging range centred.
    if (!(high > low)) {
        const float pad = std::max(std::fabs(low) * 1e-3f, 1e-6f);
        low -= pad;
        high += pad;
    }
    return {low, high, view.diverging};
}

namespace {

// Sizes in pixels, worked out once before drawing starts, since the canvas size has to be known by
// then. The panel sizes come from the first panel and hold for all.
struct Layout {
    int cell, columns, rows;
    int panel_w, panel_h, grid_w, grid_h;
    int width, height;
    bool any_not_finite;
};

// Needs the finished scale because the width of the bar's tick labels depends on its values. Two
// panels of 13 columns are 30 + 13 * 36 = 498 pixels wide each, which makes grid_w 2 * 498 + 30 =
// 1026.
Layout layout_of(const HeatmapView& view, const ColourScale& scale)
{
    Layout l{};
    l.columns = view.panels.empty() ? 1 : view.panels[0].columns;
    l.rows = view.panels.empty() ? 1 : view.panels[0].rows;
    l.cell = heatmap_cell_size(l.columns);
    l.panel_w = kRowIndexWidth + l.columns * l.cell;
    l.panel_h = kPanelTitleHeight + kColumnIndexHeight + l.rows * l.cell;
    // One panel stands alone and more fill two columns. Three panels give (3 + 1) / 2 = 2 rows
    // with the last place empty, and a view without panels still reserves one row.
    const int grid_columns = view.panels.size() > 1 ? 2 : 1;
    const int grid_rows = std::max(1, (static_cast<int>(view.panels.size()) + 1) / 2);
    l.grid_w = grid_columns * l.panel_w + (grid_columns - 1) * kPanelGap;
    l.grid_h = grid_rows * l.panel_h + (grid_rows - 1) * kPanelGap;

    // The label starts at the bar's left edge, so just the part that sticks out beyond the bar
    // needs room. This may be negative for a short label; the tick labels below then decide the
    // width.
    double label_w = Canvas::text_width(view.value_label, 13.0, true) - kBarWidth;
    for (int t = 0; t < kTicks; ++t) {
        const float v = scale.low + (scale.high - scale.low) * static_cast<float>(t) / (kTicks - 1);
        label_w = std::max(label_w, Canvas::text_width(number_label(v, view.decimals + 1), 13.0) + kTickLength + 6);
    }
    const double title_w = std::max(Canvas::text_width(view.title, 17.0, true), Canvas::text_width(view.subtitle, 13.0));
    l.width = static_cast<int>(std::ceil(std::max(kMargin + l.grid_w + kBarGap + kBarWidth + label_w + kMargin,
                                                  kMargin + title_w + kMargin)));
    l.any_not_finite = false;
    // A cell counts as not finite when its value is missing too, matching draw, which shows it as
    // NAN. The size test comes first so that the value is not read past the end of the vector.
    for (const HeatmapPanel& panel : view.panels)
        for (int i = 0; i < panel.columns * panel.rows; ++i)
            l.any_not_finite = l.any_not_finite || i >= static_cast<int>(panel.values.size()) ||
                               !std::isfinite(panel.values[static_cast<size_t>(i)]);
    l.height = kMargin + kHeaderHeight + l.grid_h + (l.any_not_finite ? kKeyHeight : 0) + kMargin;
    return l;
}

// Works from the same constants as layout_of and must stay in step with it, or parts of the
// picture would end up outside the canvas.
void draw(Canvas& canvas, const HeatmapView& view, const ColourScale& scale, const Layout& l)
{
    canvas.text(kMargin, kMargin + 10, view.title, TextStyle{17.0, Align::Left, kInk, true});
    canvas.text(kMargin, kMargin + 36, view.subtitle, TextStyle{13.0, Align::Left, kGrey});

    const int top = kMargin + kHeaderHeight;
    const double cell_text = 9.0;
    const TextStyle index_style{11.0, Align::Centre, kGrey};
    for (size_t p = 0; p < view.panels.size(); ++p) {
        const HeatmapPanel& panel = view.panels[p];
        // Panels fill the grid row by row: panel 2 goes to column 0 of row 1, panel 3 to column 1
        // of row 1.
        const int px = kMargin + static_cast<int>(p % 2) * (l.panel_w + kPanelGap);
        const int py = top + static_cast<int>(p / 2) * (l.panel_h + kPanelGap);
        const int gx = px + kRowIndexWidth;
        const int gy = py + kPanelTitleHeight + kColumnIndexHeight;
        canvas.text(gx, py + 8, panel.title, TextStyle{14.0, Align::Left, kInk, true});
        canvas.text(gx + panel.columns * l.cell, py + 8, "column \u2192, row \u2193 (node)",
                    TextStyle{11.0, Align::Right, kGrey});
        for (int c = 0; c < panel.columns; ++c)
            canvas.text(gx + c * l.cell + l.cell / 2.0, gy - kColumnIndexHeight / 2.0, std::to_string(c), index_style);
        for (int r = 0; r < panel.rows; ++r) {
            TextStyle row_style = index_style;
            row_style.align = Align::Right;
            canvas.text(gx - 6, gy + r * l.cell + l.cell / 2.0, std::to_string(r), row_style);
            for (int c = 0; c < panel.columns; ++c) {
                // Values lie row after row, so row 2, column 3 of a 13-column mesh is index 29. An
                // index past the end reads as NAN instead.
                const size_t i = static_cast<size_t>(r) * panel.columns + c;
                const float v = i < panel.values.size() ? panel.values[i] : NAN;
                const Colour colour = scale.colour(v);
                canvas.fill_rect(gx + c * l.cell, gy + r * l.cell, l.cell, l.cell, colour);
                canvas.text(gx + c * l.cell + l.cell / 2.0, gy + r * l.cell + l.cell / 2.0,
                            number_label(v, view.decimals),
                            TextStyle{cell_text, Align::Centre, is_dark(colour) ? kWhite : kInk});
            }
        }
        canvas.stroke_rect(gx - 1, gy - 1, panel.columns * l.cell + 2, panel.rows * l.cell + 2, kGrey);
    }

    // Colour bar: the high end on top, one band per pixel row.
    const int bx = kMargin + l.grid_w + kBarGap;
    // The bar starts level with the first row of cells and ends level with the bottom of the
    // lowest panel.
    const int by = top + kPanelTitleHeight + kColumnIndexHeight;
    const int bh = l.grid_h - kPanelTitleHeight - kColumnIndexHeight;
    canvas.text(bx, top + 8, view.value_label, TextStyle{13.0, Align::Left, kInk, true});
    for (int y = 0; y < bh; ++y) {
        // Dividing by bh - 1 lets the top row have exactly the high colour and the bottom row the
        // low one. A bar one pixel tall takes the middle, as 0 / 0 would result otherwise.
        const double t = bh > 1 ? 1.0 - static_cast<double>(y) / (bh - 1) : 0.5;
        canvas.fill_rect(bx, by + y, kBarWidth, 1, scale.colour(static_cast<float>(scale.low + (scale.high - scale.low) * t)));
    }
    canvas.stroke_rect(bx - 1, by - 1, kBarWidth + 2, bh + 2, kGrey);
    for (int t = 0; t < kTicks; ++t) {
        // The 0.5 puts each tick on the middle of its pixel row. With bh at 324 the lowest tick is
        // at by + 323.5, the middle one at by + 162 and the highest at by + 0.5.
        const double y = by + (bh - 1) - (bh - 1) * t / static_cast<double>(kTicks - 1) + 0.5;
        const float v = scale.low + (scale.high - scale.low) * static_cast<float>(t) / (kTicks - 1);
        canvas.line(bx + kBarWidth, y, bx + kBarWidth + kTickLength, y, kInk);
        canvas.text(bx + kBarWidth + kTickLength + 4, y, number_label(v, view.decimals + 1),
                    TextStyle{13.0, Align::Left, kInk});
    }
    if (l.any_not_finite) {
        // The swatch takes 10 + 16 pixels below the grid, within the kKeyHeight that layout_of
        // adds under the same condition.
        const int ky = top + l.grid_h + 10;
        canvas.fill_rect(kMargin, ky, 16, 16, kNotFinite);
        canvas.text(kMargin + 24, ky + 8, "not finite (inf or nan)", TextStyle{13.0, Align::Left, kInk});
    }
}

} // namespace

int heatmap_cell_size(int columns)
{
    // As small as keeps a value such as "2.81" (or "1.023" in the wider
    // cells of 13-column meshes) clear of the cell's edges at 9 px: the
    // PNG's cost is zlib's, about 3 ns per byte of picture.
    return columns > 13 ? 28 : 36;
}

Drawing heatmap_drawing(const HeatmapView& view)
{
    const ColourScale scale = heatmap_scale(view);
    const Layout layout = layout_of(view, scale);
    Drawing drawing;
    drawing.width = layout.width;
    drawing.height = layout.height;
    // The closure holds copies of the view, scale and layout, so it can run after the caller's
    // view is gone and draws with the very layout that set the width and height.
    drawing.draw = [view, scale, layout](Canvas& canvas) { draw(canvas, view, scale, layout); };
    return drawing;
}

} // namespace zandrel_plot
