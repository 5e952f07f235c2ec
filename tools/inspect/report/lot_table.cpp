#include "report/lot_table.h"

#include <cmath>

#include "log_capture.h"
#include "unit/figures.h"

namespace zandrel_inspect {

LotView lot_view_of(const std::vector<UnitResult>& units, const Limits& limits, const std::vector<std::string>& names)
{
    LotView lot;
    for (size_t c = 0; c < limits.channels.size() && c < lot.channels.size(); ++c)
        lot.channels[c] = limits.channels[c];
    for (const Figure& figure : figure_table()) {
        LotFigure f{figure.name, figure.unit, {}, {}, figure.in_table};
        for (const FigureLimit& limit : limits.figures)
            if (limit.figure == figure.name) {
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
        v.maker = u.read ? maker_name(u.kind) : "";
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
