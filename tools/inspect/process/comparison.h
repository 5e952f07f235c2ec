// SPDX-License-Identifier: Apache-2.0
// One sample of a figure against another: this lot against a qualified
// reference lot, or the units of one station (line, date) against the rest
// of the lot.
//
//   shift        = (median - median of the reference) / robust sigma of the reference
//   spread ratio = robust sigma / robust sigma of the reference
//   KS           = two-sample Kolmogorov-Smirnov D and its asymptotic p-value
//
// A figure has moved when the test finds the samples different (p below
// kMovedPValue) and the difference matters: a shift of at least
// kMovedShift reference sigmas, or a spread ratio of kMovedSpreadRatio or
// more (or its inverse or less). Either alone is not enough: at 10^4 units
// the test finds differences far too small to matter, and at 20 units a
// shift of half a sigma happens by chance.
#ifndef ZANDREL_INSPECT_PROCESS_COMPARISON_H
#define ZANDREL_INSPECT_PROCESS_COMPARISON_H

#include <string>
#include <vector>

#include "process/process_lot.h"

namespace zandrel_inspect {

constexpr double kMovedPValue = 1e-3;
constexpr double kMovedShift = 0.5;
constexpr double kMovedSpreadRatio = 1.5;

struct Comparison {
    std::string column; // the grouping column; empty against a reference lot
    std::string group;  // the column's value whose units are compared
    std::string maker;
    std::string figure;
    size_t n = 0, n_reference = 0;
    double median = 0, median_reference = 0;
    double robust_sd = 0, robust_sd_reference = 0;
    double shift = 0;
    double spread_ratio = 1;
    double ks_d = 0, ks_p = 1;
    bool moved = false;
};

// Per maker and figure that both lots have, in the lot's order of figures.
std::vector<Comparison> compare_with_reference(const ProcessLot& lot, const ProcessLot& reference);

// Per grouping column of 2 .. kMaxGroups values, value, maker and figure:
// the group's units against the others of the maker; only the figures that
// moved. A column such as a serial number, one value per unit, is no grouping.
constexpr size_t kMaxGroups = 50;
std::vector<Comparison> compare_groups(const ProcessLot& lot);

// The CSV file, one line per comparison.
std::string comparison_csv(const std::vector<Comparison>& rows);

} // namespace zandrel_inspect

#endif
