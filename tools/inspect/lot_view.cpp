/*
 * Turns the UnitReports of a run into the one LotView that the lot report shows. lot_view_of first
 * lays down the list of figures, then walks the units and gives each one its values in that same
 * order, so a value and its name meet only by position. A figure that cannot be stated is held as
 * NAN, which keeps the later positions in place. Verdicts, limits and pictures stay at their
 * defaults here.
 */
#include "lot_view.h"

#include <cmath>

#include "log_capture.h"
#include "text_format.h"

namespace zandrel_inspect {

namespace {

// A unit's white-balance value over its golden module's; not finite when
// either is invalid (0 or 0xFFFFFFFF), so that it is shown as such rather
// than as a ratio of markers.
double over_golden(const UnitReport& u, int i)
{
    const WbValue& unit = u.unit_wb[i];
    const WbValue& golden = u.golden_wb[i];
    if (!unit.valid || !golden.valid)
        return NAN;
    return static_cast<double>(unit.ratio) / golden.ratio;
}

const char* maker_of(module_kind kind)
{
    return kind == MODULE_QORIN ? "QORIN" : kind == MODULE_VELTA ? "VELTA" : "not supported";
}

} // namespace

LotView lot_view_of(const std::vector<UnitReport>& units, const std::vector<std::string>& names)
{
    LotView lot;
    // The kFigure constants in lot_view.h index this list, and v.figures below mirrors it, so all
    // three change together.
    lot.figures = {{"wb_ratio1", "ratio", {}, {}},
                   {"wb_ratio2", "ratio", {}, {}},
                   {"wb_ratio3", "ratio", {}, {}},
                   {"wb1 unit/golden", "unit / golden", {}, {}},
                   {"wb3 unit/golden", "unit / golden", {}, {}}};
    // Two entries per channel after the five above: channel c has its min at 5 + 2c and its max at
    // 6 + 2c.
    for (int c = 0; c < kChannels; ++c)
        for (const char* end : {"min", "max"})
            lot.figures.push_back({format("ratio %s %s", lot.channels[c].c_str(), end), "golden / unit", {}, {}});

    for (size_t i = 0; i < units.size(); ++i) {
        const UnitReport& u = units[i];
        UnitView v;
        v.file = u.file;
        v.name = i < names.size() ? names[i] : file_stem(u.file);
        v.maker = maker_of(u.kind);
        v.figures = {u.wb_ratio1[0], u.wb_ratio2[0], u.wb_ratio3, over_golden(u, 0), over_golden(u, 2)};
        for (int c = 0; c < kChannels; ++c) {
            const Range& q = u.ratio_range[c];
            v.figures.push_back(q.finite > 0 ? q.min : NAN);
            v.figures.push_back(q.finite > 0 ? q.max : NAN);
        }
        v.warnings = u.warnings;
        for (const LogLine& line : u.log) {
            std::string text = logcat_line(line);
            while (!text.empty() && text.back() == '\n')
                text.pop_back();
            v.log.push_back(text);
        }
        lot.units.push_back(std::move(v));
    }
    return lot;
}

} // namespace zandrel_inspect
