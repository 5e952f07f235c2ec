// SPDX-License-Identifier: Apache-2.0
#include "plot/scatter.h"

#include <algorithm>
#include <cmath>

#include "plot/axes.h"
#include "plot/series_colours.h"

namespace zandrel_plot {

namespace {

// Turns groups of points into a drawing in two stages. The finite points fix both axis ranges at
// once, while the painting is left to a callback stored in the drawing. That callback captures the
// view by value, so it can run after the caller's view is gone.
constexpr int kWidth = 640;
constexpr int kHeight = 520;
constexpr int kMargin = 16;
constexpr int kLeftAxis = 80;
constexpr int kTop = 70;
constexpr int kBottomAxis = 52;

} // namespace

Drawing scatter_drawing(const ScatterView& view)
{
    // With no finite point at all the ranges stay inverted, +inf low and -inf high, when they
    // reach widen_range.
    double x_low = INFINITY, x_high = -INFINITY, y_low = INFINITY, y_high = -INFINITY;
    int not_finite = 0;
    for (const ScatterGroup& g : view.groups)
        for (size_t i = 0; i < std::min(g.x.size(), g.y.size()); ++i) {
            if (!std::isfinite(g.x[i]) || !std::isfinite(g.y[i])) {
                ++not_finite;
                continue;
            }
            x_low = std::min(x_low, g.x[i]);
            x_high = std::max(x_high, g.x[i]);
            y_low = std::min(y_low, g.y[i]);
            y_high = std::max(y_high, g.y[i]);
        }
    widen_range(x_low, x_high);
    widen_range(y_low, y_high);
    // A twentieth of the range is added at each end: points from 10 to 30 give an axis from 9 to
    // 31.
    const double px = (x_high - x_low) * 0.05, py = (y_high - y_low) * 0.05;
    const PlotArea area{kMargin + kLeftAxis, kTop, kWidth - 2.0 * kMargin - kLeftAxis, kHeight - kTop - kBottomAxis * 1.0,
                        x_low - px, x_high + px, y_low - py, y_high + py};

    Drawing drawing;
    drawing.width = kWidth;
    drawing.height = kHeight;
    drawing.draw = [view, area, not_finite](Canvas& canvas) {
        canvas.text(kMargin, kMargin + 8, view.title, TextStyle{15.0, Align::Left, kInk, true});
        std::string note = view.subtitle;
        if (not_finite > 0)
            note += (note.empty() ? "" : "; ") + std::to_string(not_finite) + " units not finite (not drawn)";
        canvas.text(kMargin, kMargin + 28, note, TextStyle{12.0, Align::Left, kGrey});
        draw_axes(canvas, area,
                  AxisLabels{view.x_title, view.y_title, nice_ticks(area.x_low, area.x_high, 6),
                             nice_ticks(area.y_low, area.y_high, 6)});
        double lx = kMargin + kLeftAxis;
        for (size_t g = 0; g < view.groups.size(); ++g) {
            const ScatterGroup& group = view.groups[g];
            const Colour colour = series_colour(static_cast<int>(g));
            for (size_t i = 0; i < std::min(group.x.size(), group.y.size()); ++i) {
                // The same test as in the range pass, so the points left out here are the ones the
                // note counts.
                if (!std::isfinite(group.x[i]) || !std::isfinite(group.y[i]))
                    continue;
                const double x = area.px(group.x[i]), y = area.py(group.y[i]);
                canvas.dot(x, y, 3.5, colour);
                // Drawn after the dot so that the cross lies on top. The index is checked first
                // because failing may be shorter than the points.
                if (i < group.failing.size() && group.failing[i])
                    canvas.cross(x, y, 6.0, kFailRed, 2.0);
            }
            canvas.dot(lx + 6, kMargin + 48, 4.5, colour);
            const std::string label = group.label + " (" + std::to_string(group.x.size()) + ")";
            canvas.text(lx + 16, kMargin + 48, label, TextStyle{12.0, Align::Left, kInk});
            // 16 to the start of the label and 12 of gap after it: a label 50 wide at lx 96 puts
            // the next entry at 174.
            lx += 28 + Canvas::text_width(label, 12.0);
        }
        canvas.cross(lx + 6, kMargin + 48, 5.0, kFailRed, 2.0);
        canvas.text(lx + 16, kMargin + 48, "failing", TextStyle{12.0, Align::Left, kInk});
    };
    return drawing;
}

} // namespace zandrel_plot
