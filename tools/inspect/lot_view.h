// What the lot report shows of a run: per unit its verdict and failing
// figures, maker, key figures, warnings, log lines and pictures; per lot the
// figures with their limits, where a limit is set.
//
// Filled from the UnitReports the tool has; every unit that was read passes
// until limits give verdicts.
#ifndef ZANDREL_TOOLS_LOT_VIEW_H
#define ZANDREL_TOOLS_LOT_VIEW_H

#include <optional>
#include <string>
#include <vector>

#include "analysis.h"
#include "views.h"

namespace zandrel_inspect {

enum class Verdict { Pass, Fail, Error };

struct FailingFigure {
    std::string figure;
    double value;
    std::string limit; // e.g. "<= 1.10"
};

struct LotFigure {
    std::string name; // "wb_ratio1", "ratio ch0 min", ...
    std::string unit; // of the value, for axis titles: "ratio", "unit / golden"
    std::optional<double> low;
    std::optional<double> high;
};

struct UnitView {
    std::string file;  // as given on the command line
    std::string name;  // unique in the run (files/unit_names.h)
    Verdict verdict = Verdict::Pass;
    std::string error; // why the unit could not be inspected
    std::vector<FailingFigure> failing;
    std::string maker; // "QORIN", "VELTA" or "not supported"
    std::vector<double> figures; // one per LotView::figures
    std::vector<std::string> warnings;
    std::vector<std::string> log; // as logcat shows them
    std::vector<PictureInfo> pictures;
};

struct LotView {
    std::vector<LotFigure> figures;
    std::vector<UnitView> units;
    ChannelNames channels = default_channel_names();
};

// Positions in LotView::figures of the figures the lot plots pick out.
constexpr int kFigureWbRatio1 = 0;
constexpr int kFigureWb1OverGolden = 3;
constexpr int kFigureWb3OverGolden = 4;

// `names` are the units' unique names, one per report.
LotView lot_view_of(const std::vector<UnitReport>& units, const std::vector<std::string>& names);

} // namespace zandrel_inspect

#endif
