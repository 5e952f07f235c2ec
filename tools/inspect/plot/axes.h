// SPDX-License-Identifier: Apache-2.0
// Axes of the line, bar and point plots: round tick values, the frame with
// ticks, tick labels and an axis title with its unit on both axes.
#ifndef ZANDREL_INSPECT_PLOT_AXES_H
#define ZANDREL_INSPECT_PLOT_AXES_H

#include <string>
#include <vector>

#include "plot/canvas.h"

namespace zandrel_plot {

// Between about `target` and 2 x `target` values that are 1, 2 or 5 times
// a power of ten apart and cover [low, high]; {low} when high <= low.
std::vector<double> nice_ticks(double low, double high, int target);

// Decimals that tell the ticks apart (0 .. 6).
int tick_decimals(const std::vector<double>& ticks);

// Widens an empty or degenerate range so that it can be drawn; a range
// with a non-finite end becomes [0, 1].
void widen_range(double& low, double& high);

struct PlotArea {
    double x, y, width, height;  // pixels
    double x_low, x_high;        // data at the left and right edge
    double y_low, y_high;        // data at the bottom and top edge

    double px(double v) const { return x + (v - x_low) / (x_high - x_low) * width; }
    double py(double v) const { return y + height - (v - y_low) / (y_high - y_low) * height; }
    bool contains_x(double v) const { return v >= x_low && v <= x_high; }
};

struct AxisLabels {
    std::string x_title; // with its unit, e.g. "ratio (unit / golden)"
    std::string y_title;
    std::vector<double> x_ticks;
    std::vector<double> y_ticks;
};

// Light grid lines, the frame, ticks with their values, both titles.
void draw_axes(Canvas& canvas, const PlotArea& area, const AxisLabels& labels);

std::string number_label(double v, int decimals);

} // namespace zandrel_plot

#endif
