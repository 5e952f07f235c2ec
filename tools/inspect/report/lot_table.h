// What the pictures and the lot report show of a run: per unit its verdict
// and failed limits, maker, figures, warnings, log lines and the report its
// pictures are drawn from; per lot the figures with their limits.
#ifndef ZANDREL_INSPECT_REPORT_LOT_TABLE_H
#define ZANDREL_INSPECT_REPORT_LOT_TABLE_H

#include <optional>
#include <string>
#include <vector>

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

struct UnitView {
    std::string file; // as given
    std::string name; // unique in the run (files/unit_names.h)
    UnitVerdict verdict;
    std::string maker; // maker_name(): "QORIN", "VELTA", "not supported"; empty for an error unit
    std::vector<double> figures; // one per LotView::figures; nan where missing
    std::vector<std::string> warnings;
    std::vector<std::string> log;       // as logcat shows them
    const UnitReport* report = nullptr; // null for a unit that could not be read
};

struct LotView {
    std::vector<LotFigure> figures;
    std::vector<UnitView> units;
    ChannelNames channels = default_channel_names();
};

// `names` are the units' unique names, one per unit. The views point into
// `units`, which must outlive them.
LotView lot_view_of(const std::vector<UnitResult>& units, const Limits& limits, const std::vector<std::string>& names);

// Position of the figure of that name in lot.figures, or -1.
int figure_index(const LotView& lot, const std::string& name);

// The reports of the units that were read, in order.
std::vector<const UnitReport*> unit_reports(const LotView& lot);

} // namespace zandrel_inspect

#endif
