// SPDX-License-Identifier: Apache-2.0
// Yield of the lot by maker and by every grouping column: units, passes,
// fails, errors.
#ifndef ZANDREL_INSPECT_PROCESS_YIELD_H
#define ZANDREL_INSPECT_PROCESS_YIELD_H

#include <string>
#include <vector>

#include "process/process_lot.h"

namespace zandrel_inspect {

struct YieldRow {
    std::string column; // "maker", or the grouping column's name
    std::string group;
    size_t units = 0, pass = 0, fail = 0, error = 0;
    double yield() const { return units == 0 ? 0.0 : static_cast<double>(pass) / static_cast<double>(units); }
};

// By maker first, then by each grouping column of at most kMaxYieldGroups
// values (a serial number is no grouping), groups in order of first
// appearance.
constexpr size_t kMaxYieldGroups = 200;
std::vector<YieldRow> yield_by_group(const ProcessLot& lot);

std::string yield_csv(const std::vector<YieldRow>& rows);

} // namespace zandrel_inspect

#endif
