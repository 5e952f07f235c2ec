// SPDX-License-Identifier: Apache-2.0
// Points of two figures against each other, one colour per group (a
// maker), failing units ringed in red, with a legend.
#ifndef ZANDREL_INSPECT_PLOT_SCATTER_H
#define ZANDREL_INSPECT_PLOT_SCATTER_H

#include <string>
#include <vector>

#include "plot/canvas.h"

namespace zandrel_plot {

struct ScatterGroup {
    std::string label;
    std::vector<double> x;
    std::vector<double> y;
    std::vector<bool> failing; // per point; missing entries count as passing
};

struct ScatterView {
    std::string title;
    std::string subtitle;
    std::string x_title; // with its unit
    std::string y_title;
    std::vector<ScatterGroup> groups;
};

Drawing scatter_drawing(const ScatterView& view);

} // namespace zandrel_plot

#endif
