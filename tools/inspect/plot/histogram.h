// A histogram of one figure across a lot: passing units in blue, failing
// ones stacked on top in red, the limits as dashed red lines with their
// values, and a count of the values that are not finite.
#ifndef ZANDREL_INSPECT_PLOT_HISTOGRAM_H
#define ZANDREL_INSPECT_PLOT_HISTOGRAM_H

#include <optional>
#include <string>
#include <vector>

#include "plot/canvas.h"

namespace zandrel_plot {

struct HistogramView {
    std::string title;
    std::string x_title; // the figure, with its unit
    std::vector<double> values;
    std::vector<bool> failing; // per value; missing entries count as passing
    std::optional<double> low;  // limits, drawn where set
    std::optional<double> high;
    int bins = 24;
};

// Bin of each value: the range spans the finite values and the limits, cut
// into `bins` equal bins; the highest value falls in the last bin; -1 for
// values that are not finite.
std::vector<int> histogram_bins(const HistogramView& view, double& low, double& high);

Drawing histogram_drawing(const HistogramView& view);

} // namespace zandrel_plot

#endif
