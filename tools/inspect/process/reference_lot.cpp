// SPDX-License-Identifier: Apache-2.0
#include "process/reference_lot.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "text/text_format.h"

namespace zandrel_inspect {

// Rebuilds a lot from JSON Lines by passing each accepted object to add_process_unit, with no
// grouping columns and no order key. Every unit is entered as Pass, since the verdicts in the file
// are not taken over.
bool read_reference_lot(std::istream& in, const std::vector<std::string>& figures, ProcessLot& lot, std::string& error)
{
    lot = make_process_lot(figures, {});
    std::string line;
    std::vector<double> values(figures.size());
    for (size_t number = 1; std::getline(in, line); ++number) {
        if (line.empty() || line == "\r")
            continue;
        // With exceptions switched off, malformed text yields a discarded value, which is no
        // object and so ends in the same error.
        const nlohmann::json row = nlohmann::json::parse(line, nullptr, false);
        if (!row.is_object()) {
            error = format("line %zu is not a JSON object", number);
            return false;
        }
        if (row.value("status", std::string()) == "error")
            continue;
        for (size_t f = 0; f < figures.size(); ++f) {
            const auto v = row.find(figures[f]);
            // The vector is reused from line to line, so a missing figure must be overwritten with
            // NaN or it would keep the previous unit's value.
            values[f] = v != row.end() && v->is_number() ? v->get<double>() : NAN;
        }
        const auto kind = row.find("kind");
        add_process_unit(lot, kind != row.end() && kind->is_string() ? kind->get<std::string>() : "", NAN,
                         ProcessVerdict::Pass, values, {});
    }
    // getline ends the loop at the end of the input and on a read failure alike; bad() tells the
    // two apart.
    if (in.bad()) {
        error = "cannot read";
        return false;
    }
    return true;
}

} // namespace zandrel_inspect
