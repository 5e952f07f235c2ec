// SPDX-License-Identifier: Apache-2.0
#include "plot/line_plot.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "plot/axes.h"
#include "plot/series_colours.h"

namespace zandrel_plot {

namespace {

// Draws panels of lines next to each other on common x and y ranges, with one legend below.
// line_plot_drawing first walks all lines to gather the range and the legend entries, because the
// legend's rows decide the picture's height. Its closure later draws the axes of each panel,
// passes the lines to draw_lines and ends with the legend.
constexpr int kMargin = 20;
constexpr int kHeaderHeight = 64;
constexpr int kPanelWidth = 520;
constexpr int kPanelHeight = 340;
constexpr int kLeftAxis = 76; // tick values and the y title
constexpr int kBottomAxis = 50;
constexpr int kPanelTitle = 26;
constexpr int kPanelGap = 30;
constexpr int kLegendRow = 22;
constexpr int kLegendColumns = 4;

struct LegendEntry {
    std::string label;
    int colour;
    bool dashed;
};

// Starts reversed, so that the first finite point sets all four ends.
struct Range2 {
    double x_low = INFINITY, x_high = -INFINITY, y_low = INFINITY, y_high = -INFINITY;
};

void draw_lines(Canvas& canvas, const PlotArea& area, const std::vector<Line>& lines)
{
    for (const Line& line : lines) {
        std::vector<std::pair<double, double>> run;
        const size_t n = std::min(line.x.size(), line.y.size());
        // Runs one step past the last point so that the final run is drawn as well. For y values
        // 1, 2, nan, 4 the break at index 2 draws the first two points, and the extra step draws
        // the last one.
        for (size_t i = 0; i <= n; ++i) {
            if (i < n && std::isfinite(line.x[i]) && std::isfinite(line.y[i])) {
                run.emplace_back(area.px(line.x[i]), area.py(line.y[i]));
                continue;
            }
            canvas.polyline(run, series_colour(line.colour), 2.0, line.dashed);
            // A run of one point has no length to stroke, so a dot keeps a lone value between two
            // breaks visible.
            if (run.size() == 1)
                canvas.dot(run[0].first, run[0].second, 2.5, series_colour(line.colour));
            run.clear();
        }
    }
}

} // namespace

Drawing line_plot_drawing(const LinePlotView& view)
{
    Range2 r;
    std::vector<LegendEntry> legend;
    std::set<std::string> named;
    for (const LinePanel& panel : view.panels)
        for (const Line& line : panel.lines) {
            for (size_t i = 0; i < std::min(line.x.size(), line.y.size()); ++i) {
                // The same test as in draw_lines: a point that is not drawn does not stretch the
                // range either.
                if (!std::isfinite(line.x[i]) || !std::isfinite(line.y[i]))
                    continue;
                r.x_low = std::min(r.x_low, line.x[i]);
                r.x_high = std::max(r.x_high, line.x[i]);
                r.y_low = std::min(r.y_low, line.y[i]);
                r.y_high = std::max(r.y_high, line.y[i]);
            }
            // The first line with a label decides the colour and dash of its legend entry.
            if (named.insert(line.label).second)
                legend.push_back({line.label, line.colour, line.dashed});
        }
    widen_range(r.x_low, r.x_high);
    widen_range(r.y_low, r.y_high);
    // A little room above and below the lines.
    const double pad = (r.y_high - r.y_low) * 0.05;
    r.y_low -= pad;
    r.y_high += pad;

    const int panels = std::max(1, static_cast<int>(view.panels.size()));
    // Rounds up: five entries need (5 + 3) / 4 = 2 rows, and no entries need none.
    const int legend_rows = (static_cast<int>(legend.size()) + kLegendColumns - 1) / kLegendColumns;
    Drawing drawing;
    // Two panels give 20 + 2 * 596 + 30 + 20 = 1262 pixels; a view without panels gets the width
    // of one.
    drawing.width = kMargin + panels * (kLeftAxis + kPanelWidth) + (panels - 1) * kPanelGap + kMargin;
    drawing.height = kMargin + kHeaderHeight + kPanelTitle + kPanelHeight + kBottomAxis + 10 + legend_rows * kLegendRow +
                     kMargin;
    const double legend_column = (drawing.width - 2 * kMargin - kLeftAxis) / static_cast<double>(kLegendColumns);
    // Everything is captured by copy, so the drawing can run after the caller's view is gone.
    drawing.draw = [view, r, legend, legend_column](Canvas& canvas) {
        canvas.text(kMargin, kMargin + 10, view.title, TextStyle{17.0, Align::Left, kInk, true});
        canvas.text(kMargin, kMargin + 36, view.subtitle, TextStyle{13.0, Align::Left, kGrey});
        const int top = kMargin + kHeaderHeight;
        const std::vector<double> y_ticks = nice_ticks(r.y_low, r.y_high, 6);
        for (size_t p = 0; p < view.panels.size(); ++p) {
            const LinePanel& panel = view.panels[p];
            // The left edge of the plot area itself, past the room for the tick values: 96 for the
            // first panel and 722 for the second.
            const double x0 = kMargin + static_cast<double>(p) * (kLeftAxis + kPanelWidth + kPanelGap) + kLeftAxis;
            canvas.text(x0, top + 10, panel.title, TextStyle{14.0, Align::Left, kInk, true});
            const PlotArea area{x0, static_cast<double>(top + kPanelTitle), kPanelWidth, kPanelHeight,
                                r.x_low, r.x_high, r.y_low, r.y_high};
            draw_axes(canvas, area, AxisLabels{panel.x_title, view.y_title, nice_ticks(r.x_low, r.x_high, 8), y_ticks});
            draw_lines(canvas, area, panel.lines);
        }
        // Adds up the same heights as drawing.height, plus half a row to reach the middle of the
        // first legend row.
        const double ly = top + kPanelTitle + kPanelHeight + kBottomAxis + 10 + kLegendRow / 2.0;
        for (size_t i = 0; i < legend.size(); ++i) {
            // Entries fill the rows from left to right: the sixth, index 5, goes to column 1 of
            // row 1.
            const double x = kMargin + kLeftAxis + static_cast<double>(i % kLegendColumns) * legend_column;
            const double y = ly + static_cast<double>(i / kLegendColumns) * kLegendRow;
            canvas.line(x, y, x + 34, y, series_colour(legend[i].colour), 2.0, legend[i].dashed);
            canvas.text(x + 42, y, legend[i].label, TextStyle{13.0, Align::Left, kInk});
        }
    };
    return drawing;
}

} // namespace zandrel_plot
