// SPDX-License-Identifier: Apache-2.0
// Line plots side by side, sharing one y range: the falloff profiles of a
// unit (each channel's gain along the centre row and the diagonal, unit
// solid, golden dashed). A legend under the panels names every line.
#ifndef ZANDREL_INSPECT_PLOT_LINE_PLOT_H
#define ZANDREL_INSPECT_PLOT_LINE_PLOT_H

#include <string>
#include <vector>

#include "plot/canvas.h"

namespace zandrel_plot {

struct Line {
    std::string label;    // in the legend; lines of one label appear once
    int colour = 0;       // series_colour() index
    bool dashed = false;
    std::vector<double> x; // of equal length; points that are not finite
    std::vector<double> y; // break the line
};

struct LinePanel {
    std::string title;
    std::string x_title; // with its unit
    std::vector<Line> lines;
};

struct LinePlotView {
    std::string title;
    std::string subtitle;
    std::string y_title; // with its unit, shared by the panels
    std::vector<LinePanel> panels;
};

Drawing line_plot_drawing(const LinePlotView& view);

} // namespace zandrel_plot

#endif
