// SPDX-License-Identifier: Apache-2.0
// What the pictures and the lot report show of a run: per unit its verdict
// and failed limits, maker, figures, warnings and log lines; per lot the
// figures with their limits.
//
// A lot keeps its units compact (report/lot_units.h): verdict, maker, the
// figures it shows and, for the index, the unit's file, name, page and why
// it does not pass, so that the index and the lot's pictures of 10^5 units
// fit in a few megabytes. Warnings, log lines and tables go into the unit's
// own page and pictures while the unit is at hand.
#ifndef ZANDREL_INSPECT_REPORT_LOT_TABLE_H
#define ZANDREL_INSPECT_REPORT_LOT_TABLE_H

#include <optional>
#include <string>
#include <vector>

#include "report/lot_units.h"
#include "report/rows.h"
#include "report/unit_pictures.h"
#include "unit/limits.h"
#include "unit/unit_result.h"
#include "unit/verdict.h"

namespace zandrel_inspect {

// A figure of the figure table with the limits in force.
struct LotFigure {
    std::string name; // "wb_ratio1", "ratio_min_ch0", ...
    std::string unit; // of the value, for axis titles: "ratio", "golden / unit"
    std::optional<double> low; // the limits, where the limits in force set them
    std::optional<double> high;
    bool in_table = false; // a column of the report's table of units
};

// The figures of the lot's scatter of white balance, by maker.
constexpr const char* kLotScatterX = "wb_unit_over_golden1";
constexpr const char* kLotScatterY = "wb_unit_over_golden3";

struct UnitView {
    std::string file; // as given
    std::string name; // unique in the run (files/unit_names.h): its files are named after it
    UnitVerdict verdict;
    std::string maker; // maker_name(): "QORIN", "VELTA", "not supported"; empty for an error unit
    std::vector<double> figures; // one per LotView::figures; nan where missing
    std::vector<std::string> warnings;
    std::vector<std::string> log; // as logcat shows them
    std::string page;             // the unit's page relative to the report's folder; empty when it has none
};

struct LotView {
    std::vector<LotFigure> figures;
    LotUnits units;
    ChannelNames channels = default_channel_names();
};

// The lot's figures and channel names from its limits, without units.
LotView lot_view_shape(const Limits& limits);

// The view of one unit of `lot` (whose figures it follows), `name` its
// unique name.
UnitView unit_view_of(const LotView& lot, const UnitResult& unit, const std::string& name);

// Why a unit does not pass: its failed limits' texts, or its error; empty
// for a pass.
std::string failing_text(const UnitVerdict& verdict);

// Position of the figure of that name in lot.figures, or -1.
int figure_index(const LotView& lot, const std::string& name);

// The names the index shows, one per unit: the file name alone where no
// other unit of the lot has it, otherwise as many of the path's last
// folders as tell the units of that file name apart ("001/unit-1.bin" and
// "002/unit-1.bin"), the whole path at most.
std::vector<std::string> shown_names(const std::vector<std::string>& files);

} // namespace zandrel_inspect

#endif
