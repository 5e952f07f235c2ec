// SPDX-License-Identifier: Apache-2.0
// Horizontal bars of a share in per cent, one per group (the yield of each
// station, line or date), each labelled with its group on the left and its
// value and note on the right; a dashed line at a reference share (the
// lot's own yield).
#ifndef ZANDREL_INSPECT_PLOT_BAR_CHART_H
#define ZANDREL_INSPECT_PLOT_BAR_CHART_H

#include <optional>
#include <string>
#include <vector>

#include "plot/canvas.h"

namespace zandrel_plot {

struct Bar {
    std::string label;
    double percent = 0; // 0 .. 100; outside is drawn clipped, NaN as no bar
    std::string note;   // after the value, e.g. "(4990/5000)"
};

struct BarChartView {
    std::string title;
    std::string subtitle;
    std::string x_title;
    std::vector<Bar> bars;
    std::optional<double> reference; // per cent
};

Drawing bar_chart_drawing(const BarChartView& view);

} // namespace zandrel_plot

#endif
