// SPDX-License-Identifier: Apache-2.0
// A unit's verdict against the lot's limits, in plain data: what the CSV,
// JSON Lines, detail files, summary and pictures show.
#ifndef ZANDREL_INSPECT_UNIT_VERDICT_H
#define ZANDREL_INSPECT_UNIT_VERDICT_H

#include <string>
#include <utility>
#include <vector>

namespace zandrel_inspect {

enum class UnitStatus { Pass, Fail, Error };

// "pass", "fail", "error": the words of every output, the HTML report's
// row classes among them.
inline const char* unit_status_name(UnitStatus status)
{
    switch (status) {
    case UnitStatus::Pass:
        return "pass";
    case UnitStatus::Fail:
        return "fail";
    case UnitStatus::Error:
        break;
    }
    return "error";
}

// One limit a unit failed. For a figure, value and its bounds; for "kind"
// and "items", text says what was required and what the unit had, and the
// numbers are NaN.
struct FailedLimit {
    std::string figure; // snake-case figure name, or "kind", "items"
    double value;
    double min;
    double max;
    std::string text; // one line: "wb_ratio1 0 below 0.4"
};

struct UnitVerdict {
    UnitStatus status = UnitStatus::Error;
    std::vector<FailedLimit> failed; // empty unless status is Fail
    // Every per-unit figure by snake-case name, in a fixed order; NaN where
    // the unit has no finite value.
    std::vector<std::pair<std::string, double>> figures;
    std::string error; // why the unit could not be read, when status is Error
};

} // namespace zandrel_inspect

#endif
