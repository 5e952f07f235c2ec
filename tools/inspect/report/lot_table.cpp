// SPDX-License-Identifier: Apache-2.0
#include "report/lot_table.h"

#include <cmath>
#include <unordered_map>

#include "log_capture.h"
#include "unit/figures.h"

namespace zandrel_inspect {

namespace {

// The last `depth` parts of a path ("a/b/c", 2: "b/c"), the whole path when
// it has fewer.
std::string last_parts(const std::string& path, size_t depth)
{
    // `at` is the slash in front of the parts taken so far, at first the path's end. With "a/b/c"
    // and depth 2 it goes 5, 3, 1, and the text from 2 on is "b/c".
    size_t at = path.size();
    for (size_t d = 0; d < depth; ++d) {
        // The path is empty or its leading slash was the last one found; at - 1 would wrap around.
        if (at == 0)
            return path;
        const size_t slash = path.find_last_of('/', at - 1);
        if (slash == std::string::npos)
            return path;
        at = slash;
    }
    // Needs a depth of at least 1: with 0, at + 1 lies past the end and substr throws.
    return path.substr(at + 1);
}

// Slashes plus one, so "a/b/c" has 3 parts and "/x" has 2, the first one empty. From that depth on
// last_parts() gives the whole path.
size_t parts_of(const std::string& path)
{
    size_t n = 1;
    for (char c : path)
        n += c == '/';
    return n;
}

} // namespace

LotView lot_view_shape(const Limits& limits)
{
    LotView lot;
    // Channels that the limits do not name keep their default names.
    for (size_t c = 0; c < limits.channels.size() && c < lot.channels.size(); ++c)
        lot.channels[c] = limits.channels[c];
    for (const Figure& figure : figure_table()) {
        LotFigure f{figure.name, figure.unit, {}, {}, figure.in_table};
        for (const FigureLimit& limit : limits.figures)
            if (limit.figure == figure.name) {
                // A limit that is not finite is no limit: the optional stays empty.
                if (std::isfinite(limit.min))
                    f.low = limit.min;
                if (std::isfinite(limit.max))
                    f.high = limit.max;
            }
        lot.figures.push_back(f);
    }
    return lot;
}

UnitView unit_view_of(const LotView& lot, const UnitResult& u, const std::string& name)
{
    UnitView v;
    v.file = u.file;
    v.name = name;
    v.verdict = u.verdict;
    v.maker = u.read ? maker_name(u.kind) : "";
    // Starts as NaN throughout, so a figure the unit lacks stays missing instead of reading as 0.
    v.figures.assign(lot.figures.size(), NAN);
    for (const auto& [figure, value] : u.verdict.figures) {
        // A figure the lot does not have is dropped.
        const int at = figure_index(lot, figure);
        if (at >= 0)
            v.figures[static_cast<size_t>(at)] = value;
    }
    v.warnings = u.warnings;
    if (u.report)
        for (const LogLine& line : u.report->log) {
            std::string text = logcat_line(line);
            while (!text.empty() && text.back() == '\n')
                text.pop_back();
            v.log.push_back(text);
        }
    return v;
}

std::string failing_text(const UnitVerdict& verdict)
{
    if (verdict.status == UnitStatus::Error)
        return verdict.error;
    std::string text;
    for (const FailedLimit& f : verdict.failed)
        text += (text.empty() ? "" : "; ") + f.text;
    return text;
}

int figure_index(const LotView& lot, const std::string& name)
{
    for (size_t i = 0; i < lot.figures.size(); ++i)
        if (lot.figures[i].name == name)
            return static_cast<int>(i);
    return -1;
}

std::vector<std::string> shown_names(const std::vector<std::string>& files)
{
    std::unordered_map<std::string, size_t> with_name;
    for (const std::string& f : files)
        ++with_name[last_parts(f, 1)];
    std::vector<std::string> shown(files.size());
    std::vector<size_t> open; // units whose name another unit shares
    for (size_t i = 0; i < files.size(); ++i) {
        shown[i] = last_parts(files[i], 1);
        if (with_name[shown[i]] > 1)
            open.push_back(i);
    }
    // One more folder at a time, for the units still alike.
    for (size_t depth = 2; !open.empty(); ++depth) {
        std::unordered_map<std::string, size_t> alike;
        for (size_t i : open)
            ++alike[last_parts(files[i], depth)];
        std::vector<size_t> still;
        for (size_t i : open) {
            shown[i] = last_parts(files[i], depth);
            // A unit whose whole path is already shown leaves the loop even if another is alike:
            // the same path given twice would otherwise keep it running for ever.
            if (alike[shown[i]] > 1 && parts_of(files[i]) > depth)
                still.push_back(i);
        }
        open.swap(still);
    }
    return shown;
}

} // namespace zandrel_inspect
