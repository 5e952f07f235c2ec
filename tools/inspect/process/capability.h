// SPDX-License-Identifier: Apache-2.0
// Capability of the process against the limits in force, per maker and
// limited figure: how far the mean sits from the nearer limit in units of
// three standard deviations (Cpk), and the fraction of units a normal
// process of that mean and deviation puts outside.
//
//   Cpk = min(upper - mean, mean - lower) / (3 sd)
//
// With one limit only that side counts (Cpu or Cpl). A figure whose units
// all have one value has sd 0: Cpk is +inf inside the limits, -inf outside.
#ifndef ZANDREL_INSPECT_PROCESS_CAPABILITY_H
#define ZANDREL_INSPECT_PROCESS_CAPABILITY_H

#include <string>
#include <vector>

#include "process/process_lot.h"
#include "unit/limits.h"

namespace zandrel_inspect {

struct CapabilityRow {
    std::string maker;
    std::string figure;
    size_t n = 0;          // units of the maker with a finite value
    size_t not_finite = 0; // units of the maker without one
    double mean = 0, sd = 0, median = 0, robust_sd = 0;
    double lower = 0, upper = 0; // the limits in force; -inf / +inf where none
    double cpk = 0;              // NaN below two values
    double expected_outside = 0; // fraction, from the normal model
    size_t outside = 0;          // units with a finite value outside the limits
};

// One row per maker and limited figure of the lot (but a maker none of
// whose units has the figure), the worst Cpk first; rows without a Cpk
// last. Several limits on one figure narrow each other.
std::vector<CapabilityRow> capability(const ProcessLot& lot, const std::vector<FigureLimit>& limits,
                                      const ParallelJobs& jobs = one_after_another);

// The CSV file: a header line, then one line per row.
std::string capability_csv(const std::vector<CapabilityRow>& rows);

} // namespace zandrel_inspect

#endif
