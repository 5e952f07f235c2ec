// SPDX-License-Identifier: Apache-2.0
// A histogram of one figure across a lot: passing units in blue, failing
// ones stacked on top in red, the limits as dashed red lines with their
// values, and a count of the values that are not finite.
//
// The range is the bulk of the lot and the limits: values beyond three
// interquartile ranges from the quartiles (one erased unit among a
// thousand good ones) are counted in an end bin at either side, drawn
// apart and marked, instead of squeezing every other unit into one bar.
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

constexpr int kNotFiniteBin = -1;
constexpr int kBelowRangeBin = -2;
constexpr int kAboveRangeBin = -3;

// Bin of each value: the range spans the bulk of the finite values and
// the limits, cut into `bins` equal bins; the highest value in the range
// falls in the last bin; kNotFiniteBin for values that are not finite,
// kBelowRangeBin and kAboveRangeBin for those beyond the range.
std::vector<int> histogram_bins(const HistogramView& view, double& low, double& high);

Drawing histogram_drawing(const HistogramView& view);

} // namespace zandrel_plot

#endif
