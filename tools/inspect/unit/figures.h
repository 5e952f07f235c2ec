// SPDX-License-Identifier: Apache-2.0
// Every per-unit figure of the tool, once: its name (the CSV and JSON Lines
// column, the [figures.NAME] of the limits file), the unit of its value,
// what it says, where the lot's outputs show it, and how it is taken from a
// unit's result. The limits, the rows, the lot summary, the report's table
// of units and the pictures' axes all read this table, in its order.
#ifndef ZANDREL_INSPECT_UNIT_FIGURES_H
#define ZANDREL_INSPECT_UNIT_FIGURES_H

#include <string>
#include <utility>
#include <vector>

#include "unit/unit_result.h"

namespace zandrel_inspect {

struct Figure {
    std::string name;        // "wb_ratio1", "ratio_min_ch0", "infinity_pos1"
    const char* unit;        // of the value, for axis titles: "golden / unit"
    std::string description; // one line for a reader of the columns
    // A column of the lot report's table of units (and, when no figure has
    // a limit, one of the lot's histograms).
    bool in_table;
    // Median, MAD, range and outliers per maker in the lot summary.
    bool in_summary;
    // The figure of a unit; `index` picks the white-balance value, the
    // plane or the autofocus word. Not finite: the unit has no such figure.
    double (*value)(const UnitReport& unit, int index);
    int index;
};

// Every figure, in the order of the CSV columns: wb_ratio1..3,
// wb_unit_over_golden1..3, per channel unit_falloff, unit_min, unit_max,
// ratio_min, ratio_max, then the nine autofocus words.
const std::vector<Figure>& figure_table();

// Position of the figure of that name in figure_table(), or -1.
int figure_position(const std::string& name);

// The positions in figure_table() of the figures of the lot summary.
const std::vector<int>& summary_figures();

// Every figure of the unit by name, in the table's order; NaN where the
// unit has no finite value.
std::vector<std::pair<std::string, double>> unit_figures(const UnitReport& unit);

} // namespace zandrel_inspect

#endif
