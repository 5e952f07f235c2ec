#include "report/lot_table.h"

#include <cmath>

#include "log_capture.h"

namespace zandrel_inspect {

namespace {

// The unit of a figure's value, from its name.
std::string unit_of(const std::string& figure)
{
    static const struct {
        const char* prefix;
        const char* unit;
    } kUnits[] = {{"wb_unit_over_golden", "unit / golden"},   {"wb_ratio", "ratio, 1 = 4095"},
                  {"unit_falloff", "corner / centre gain"}, {"unit_m", "gain, 1 = 4095"},
                  {"ratio_", "golden / unit"}};
    for (const auto& u : kUnits)
        if (figure.compare(0, std::string(u.prefix).size(), u.prefix) == 0)
            return u.unit;
    return "EEPROM word";
}

// The table of units shows the white-balance figures and each channel's
// ratio range; the unit's page shows every figure.
bool is_key(const std::string& figure)
{
    return figure.compare(0, 3, "wb_") == 0 || figure.compare(0, 6, "ratio_") == 0;
}

std::string maker_of(const std::string& kind)
{
    if (kind == "MODULE_QORIN")
        return "QORIN";
    if (kind == "MODULE_VELTA")
        return "VELTA";
    return kind.empty() ? "" : "not supported";
}

} // namespace

LotView lot_view_of(const std::vector<UnitResult>& units, const Limits& limits, const std::vector<std::string>& names)
{
    LotView lot;
    for (size_t c = 0; c < limits.channels.size() && c < lot.channels.size(); ++c)
        lot.channels[c] = limits.channels[c];
    for (const std::string& name : unit_figure_names()) {
        LotFigure f{name, unit_of(name), {}, {}, is_key(name)};
        for (const FigureLimit& limit : limits.figures)
            if (limit.figure == name) {
                if (std::isfinite(limit.min))
                    f.low = limit.min;
                if (std::isfinite(limit.max))
                    f.high = limit.max;
            }
        lot.figures.push_back(f);
    }
    for (size_t i = 0; i < units.size(); ++i) {
        const UnitResult& u = units[i];
        UnitView v;
        v.file = u.file;
        v.name = i < names.size() ? names[i] : u.file;
        v.verdict = u.verdict;
        v.maker = u.read ? maker_of(u.kind) : "";
        v.figures.assign(lot.figures.size(), NAN);
        for (const auto& [name, value] : u.verdict.figures) {
            const int at = figure_index(lot, name);
            if (at >= 0)
                v.figures[static_cast<size_t>(at)] = value;
        }
        v.warnings = u.warnings;
        if (u.report) {
            v.report = &*u.report;
            for (const LogLine& line : u.report->log) {
                std::string text = logcat_line(line);
                while (!text.empty() && text.back() == '\n')
                    text.pop_back();
                v.log.push_back(text);
            }
        }
        lot.units.push_back(std::move(v));
    }
    return lot;
}

int figure_index(const LotView& lot, const std::string& name)
{
    for (size_t i = 0; i < lot.figures.size(); ++i)
        if (lot.figures[i].name == name)
            return static_cast<int>(i);
    return -1;
}

std::vector<const UnitReport*> unit_reports(const LotView& lot)
{
    std::vector<const UnitReport*> reports;
    for (const UnitView& u : lot.units)
        if (u.report != nullptr)
            reports.push_back(u.report);
    return reports;
}

} // namespace zandrel_inspect
