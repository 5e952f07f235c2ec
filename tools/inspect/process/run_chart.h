// SPDX-License-Identifier: Apache-2.0
// Run charts of the lot in production order, per maker and figure: the
// centre line (median), robust control limits median +- 3 robust sigma, the
// limits in force, the units beyond the control limits, and the drift
// findings.
//
// Drift rule. A run of 8 on one side of the median fires some 80 times on a
// stable lot of 10^4 units, so a lot of that size would always "drift".
// The tool asks instead whether the series is better told as two parts:
//   level:  for every split of the values in production order, the
//           Mann-Whitney rank test of before against after; the split of
//           the largest |z|, with the p-value of that largest z;
//   spread: the same test on |x(2i+1) - x(2i)|, the differences of
//           consecutive pairs (independent of each other, and of the level).
// A change is reported where its p-value is below the threshold (1e-6 by
// default: over the 60-odd series of a lot, a stable lot stays quiet), at
// the first unit after the change, with the median (level) or robust sigma
// (spread) before and after. One change per rule and series: the strongest.
#ifndef ZANDREL_INSPECT_PROCESS_RUN_CHART_H
#define ZANDREL_INSPECT_PROCESS_RUN_CHART_H

#include <string>
#include <vector>

#include "process/process_lot.h"
#include "text/text_blocks.h"
#include "unit/limits.h"

namespace zandrel_inspect {

constexpr double kDriftPValue = 1e-6;

enum class DriftKind { Level, Spread };

struct DriftFinding {
    DriftKind kind = DriftKind::Level;
    size_t unit = 0;     // the first unit after the change (input index)
    size_t position = 0; // its place in the lot's production order, from 1
    double before = 0, after = 0; // median (level) or robust sigma (spread) of each part
    double p = 1;
};

struct RunChart {
    std::string maker;
    std::string figure;
    size_t n = 0; // units of the maker with a finite value
    double median = 0, robust_sd = 0;
    double lower_control = 0, upper_control = 0; // median -+ 3 robust sigma
    double lower_limit = 0, upper_limit = 0;     // in force; -inf / +inf where none
    std::vector<size_t> beyond_control;          // units (input index), in production order
    size_t beyond_limits = 0;
    std::vector<DriftFinding> drift;
};

// The figures charted: every figure that has a limit in force, per maker
// with a unit that has the figure.
std::vector<RunChart> run_charts(const ProcessLot& lot, const std::vector<FigureLimit>& limits,
                                 double p_threshold = kDriftPValue, const ParallelJobs& jobs = one_after_another);

// The values of one chart in production order, with the units they belong
// to (for the picture); with the lot's production_order() when the caller
// has it.
void run_chart_series(const ProcessLot& lot, const RunChart& chart, std::vector<size_t>& units,
                      std::vector<double>& values);
void run_chart_series(const ProcessLot& lot, const std::vector<size_t>& order, const RunChart& chart,
                      std::vector<size_t>& units, std::vector<double>& values);

// "level", "spread".
const char* drift_kind_name(DriftKind kind);

// The CSV file of drift findings, one line each.
std::string drift_csv(const std::vector<RunChart>& charts, const TextList& unit_names);

} // namespace zandrel_inspect

#endif
