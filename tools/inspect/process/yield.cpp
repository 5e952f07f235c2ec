// SPDX-License-Identifier: Apache-2.0
#include "process/yield.h"

#include "text/csv_text.h"

namespace zandrel_inspect {

namespace {

// Appends one row per label, in label order, so a label that no unit carries keeps a row of zeros;
// one pass over the units then fills the counts. Each entry of label_of must be below
// labels.size(), since it is used as an index unchecked.
void count_units(const ProcessLot& lot, const std::string& column, const std::vector<std::string>& labels,
                 const std::vector<uint32_t>& label_of, std::vector<YieldRow>& rows)
{
    // Rows of earlier columns stay in front: with two makers already there, label 1 of the next
    // column is row 2 + 1 = 3.
    const size_t first = rows.size();
    for (const std::string& label : labels)
        rows.push_back(YieldRow{column, label, 0, 0, 0, 0});
    for (size_t u = 0; u < lot.units(); ++u) {
        YieldRow& row = rows[first + label_of[u]];
        ++row.units;
        switch (lot.verdict[u]) {
        case ProcessVerdict::Pass: ++row.pass; break;
        case ProcessVerdict::Fail: ++row.fail; break;
        case ProcessVerdict::Error: ++row.error; break;
        }
    }
}

} // namespace

std::vector<YieldRow> yield_by_group(const ProcessLot& lot)
{
    std::vector<YieldRow> rows;
    // Copied to uint32_t elements, the type count_units takes, so that makers and grouping columns
    // share one counting loop.
    const std::vector<uint32_t> maker_of(lot.maker_of.begin(), lot.maker_of.end());
    count_units(lot, "maker", lot.makers, maker_of, rows);
    for (const GroupColumn& column : lot.groups)
        if (column.values.size() <= kMaxYieldGroups)
            count_units(lot, column.name, column.values, column.of_unit, rows);
    return rows;
}

std::string yield_csv(const std::vector<YieldRow>& rows)
{
    std::string out = "column,group,units,pass,fail,error,yield\n";
    for (const YieldRow& r : rows)
        out += csv_field(r.column) + "," + csv_field(r.group) + "," + std::to_string(r.units) + "," +
               std::to_string(r.pass) + "," + std::to_string(r.fail) + "," + std::to_string(r.error) + "," +
               csv_number(r.yield()) + "\n";
    return out;
}

} // namespace zandrel_inspect
