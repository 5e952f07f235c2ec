// SPDX-License-Identifier: Apache-2.0
#include "report/process_pictures.h"

#include <algorithm>
#include <cmath>

#include "plot/bar_chart.h"
#include "plot/line_plot.h"
#include "text/message_text.h"
#include "text/text_format.h"

namespace zandrel_inspect {

namespace {

// Bins of the comparison histograms; both samples use the same bins, so that their shares compare
// bin by bin.
constexpr int kCompareBins = 30;

// A chart of a handful of units shows no process: two samples' pictures
// would only bury theirs.
constexpr size_t kMinChartUnits = 10;

// A manifest's label as picture text: one line, and every byte that is
// not part of well-formed UTF-8 as '?', which cairo would refuse.
std::string picture_text(const std::string& text)
{
    // Line breaks go first, so the loop below only has to deal with the bytes of a character.
    const std::string line = one_line(text);
    std::string out;
    for (size_t i = 0; i < line.size();) {
        const auto c = static_cast<unsigned char>(line[i]);
        // Bytes in the character, from the high bits of its first byte: 0xC3 >> 5 is 6, so 2
        // bytes. 0 stands for a byte that cannot start one, such as a stray continuation byte.
        const size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        // The length test comes before the loop reads line[i + k], so a character cut off at the
        // end of the text is not read past it.
        bool valid = length > 0 && i + length <= line.size();
        for (size_t k = 1; valid && k < length; ++k)
            valid = (static_cast<unsigned char>(line[i + k]) & 0xC0) == 0x80;
        if (valid) {
            out.append(line, i, length);
            i += length;
        } else {
            // Only one byte is given up, so the text after a broken character survives: 0xC3
            // followed by "A" becomes "?A".
            out += '?';
            ++i;
        }
    }
    return out;
}

zandrel_plot::Line flat_line(const std::string& label, int colour, bool dashed, double x0, double x1, double y)
{
    return zandrel_plot::Line{label, colour, dashed, {x0, x1}, {y, y}};
}

// Either reason is enough: a key figure is charted without any drift, any other figure only with a
// finding.
bool charted(const RunChart& chart)
{
    for (const char* figure : kRunChartFigures)
        if (chart.figure == figure)
            return true;
    return !chart.drift.empty();
}

// Draws one maker's units of one figure. The series, the beyond-control dots and the change lines
// all place a unit at its index in `units` and `values` plus one, so these three must keep the
// same count.
UnitDrawing run_chart_drawing(const ProcessPictureInput& in, const RunChart& chart)
{
    std::vector<size_t> units;
    std::vector<double> values;
    run_chart_series(*in.lot, chart, units, values);
    zandrel_plot::LinePanel panel;
    panel.title = chart.maker + ", " + chart.figure;
    panel.x_title = "unit of the maker, in production order (" + picture_text(in.order) + ")";
    zandrel_plot::Line series{"units", 0, false, {}, values};
    for (size_t i = 0; i < values.size(); ++i)
        series.x.push_back(static_cast<double>(i + 1));
    // At least 1, so the flat lines do not run backwards when there are no values.
    const double x1 = static_cast<double>(std::max<size_t>(1, values.size()));
    panel.lines.push_back(series);
    panel.lines.push_back(flat_line("median", 2, false, 1, x1, chart.median));
    panel.lines.push_back(flat_line("control limits", 1, true, 1, x1, chart.lower_control));
    panel.lines.push_back(flat_line("control limits", 1, true, 1, x1, chart.upper_control));
    // A limit far from the units would flatten them into one line: drawn
    // only within three control bands of the median, else named above.
    std::string off_chart;
    // The control limits lie 3 robust sd from the median, and three times that is 9. With median
    // 1.0 and sd 0.01 the reach is 0.09: a limit of 1.05 is drawn, one of 1.2 is named in the
    // subtitle. With an sd of 0 no limit is drawn and each finite one is named.
    const double reach = 9 * chart.robust_sd;
    for (double limit : {chart.lower_limit, chart.upper_limit}) {
        if (!std::isfinite(limit))
            continue;
        if (std::fabs(limit - chart.median) <= reach && reach > 0)
            panel.lines.push_back(flat_line("limit", 5, true, 1, x1, limit));
        else
            off_chart += (off_chart.empty() ? "" : ", ") + format("%g", limit);
    }
    // Units beyond the control limits: one-point runs, drawn as dots.
    zandrel_plot::Line beyond{"beyond control", 3, false, {}, {}};
    for (size_t i = 0; i < values.size(); ++i)
        if (values[i] < chart.lower_control || values[i] > chart.upper_control) {
            // The NaN after each point parts it from the next, so that no line joins units that
            // are not neighbours. x and y must grow by the same two entries.
            beyond.x.insert(beyond.x.end(), {static_cast<double>(i + 1), NAN});
            beyond.y.insert(beyond.y.end(), {values[i], NAN});
        }
    if (!beyond.x.empty())
        panel.lines.push_back(beyond);
    std::string changes;
    for (const DriftFinding& f : chart.drift) {
        // The place among this maker's units, not in the lot. The title text below gives
        // f.position, counted in the lot, so the two numbers can differ when makers are mixed.
        const auto at = std::find(units.begin(), units.end(), f.unit);
        const double x = static_cast<double>(at - units.begin()) + 1;
        // The vertical line spans the control limits and the values, whichever reach further.
        const double lo = std::min(chart.lower_control, *std::min_element(values.begin(), values.end()));
        const double hi = std::max(chart.upper_control, *std::max_element(values.begin(), values.end()));
        panel.lines.push_back(zandrel_plot::Line{std::string(drift_kind_name(f.kind)) + " change", 4, true, {x, x}, {lo, hi}});
        changes += format(": %s change at unit %zu of the lot", drift_kind_name(f.kind), f.position);
    }
    zandrel_plot::LinePlotView view;
    view.title = "Run chart: " + chart.figure + " of " + chart.maker;
    // Control limits median +- 3 robust sd.
    view.subtitle = format("%zu units, median %.4g, robust sd %.3g, %zu beyond control", chart.n, chart.median,
                           chart.robust_sd, chart.beyond_control.size()) +
                    (off_chart.empty() ? "" : "; limits " + off_chart + " off the chart");
    view.panels.push_back(panel);
    // Added to the copy in the view: `panel` was already copied by push_back, so a change to it
    // here would not show.
    view.panels.back().title += changes;
    view.y_title = chart.figure;
    return {"process_run", "process-run-" + chart.maker + "-" + chart.figure, zandrel_plot::line_plot_drawing(view)};
}

// One chart per run of adjacent rows with the same column. The rows must come grouped by column: a
// column that returns after another one would get a second chart with only part of its groups.
std::vector<UnitDrawing> yield_drawings(const std::vector<YieldRow>& rows)
{
    std::vector<UnitDrawing> out;
    for (size_t begin = 0; begin < rows.size();) {
        size_t end = begin;
        while (end < rows.size() && rows[end].column == rows[begin].column)
            ++end;
        zandrel_plot::BarChartView view;
        size_t units = 0, pass = 0;
        for (size_t i = begin; i < end; ++i) {
            view.bars.push_back(zandrel_plot::Bar{picture_text(rows[i].group), 100 * rows[i].yield(),
                                                  format("(%zu/%zu)", rows[i].pass, rows[i].units)});
            // Summed over the groups, so the reference line is the yield of all units and not the
            // mean of the bars: 90 of 100 and 10 of 20 give 83.3 %, where the mean of 90 % and 50
            // % would be 70 %.
            units += rows[i].units;
            pass += rows[i].pass;
        }
        view.title = "Yield by " + picture_text(rows[begin].column);
        view.reference = units > 0 ? 100.0 * static_cast<double>(pass) / static_cast<double>(units) : NAN;
        view.subtitle = format("%zu units, %zu pass: %.1f %% (dashed)", units, pass, *view.reference);
        view.x_title = "units that pass (%)";
        out.push_back({"process_yield", format("process-yield-%zu", out.size() + 1), zandrel_plot::bar_chart_drawing(view)});
        begin = end;
    }
    return out;
}

// The share of each sample's units per bin, over the range of both.
zandrel_plot::Line share_line(const std::string& label, int colour, bool dashed, const std::vector<double>& values,
                              double low, double high)
{
    std::vector<double> counts(kCompareBins, 0.0);
    for (double v : values) {
        // Needs high > low, which compare_drawing() sees to. From 0 to 3 a bin is 0.1 wide and
        // 0.25 falls into bin 2. The value equal to `high` comes out as 30, one past the last bin,
        // and the clamp puts it into bin 29.
        const int b = static_cast<int>(std::floor((v - low) / (high - low) * kCompareBins));
        counts[static_cast<size_t>(std::clamp(b, 0, kCompareBins - 1))] += 1;
    }
    zandrel_plot::Line line{label, colour, dashed, {}, {}};
    // Steps: each bin's share held across the bin.
    for (int b = 0; b < kCompareBins; ++b) {
        // Divided by the sample's own size, so that a lot of 50 units and a reference of 5000 have
        // curves of the same scale. An empty sample is a flat line at 0.
        const double share = values.empty() ? 0 : counts[static_cast<size_t>(b)] / static_cast<double>(values.size());
        // A bin's right edge is the next one's left edge, so the line steps straight up or down
        // between them.
        line.x.insert(line.x.end(), {low + (high - low) * b / kCompareBins, low + (high - low) * (b + 1) / kCompareBins});
        line.y.insert(line.y.end(), {share, share});
    }
    return line;
}

// Draws one of two kinds of comparison: without a column, this lot against the reference lot; with
// one, a group of that column against the lot's other units. Both stay within the comparison's
// maker.
UnitDrawing compare_drawing(const ProcessPictureInput& in, const Comparison& c, size_t number)
{
    const size_t f = figure_index(*in.lot, c.figure);
    const auto maker = static_cast<size_t>(std::find(in.lot->makers.begin(), in.lot->makers.end(), c.maker) -
                                           in.lot->makers.begin());
    std::vector<double> sample, other;
    std::string sample_label = "this lot", other_label = "reference lot";
    if (c.column.empty()) {
        sample = figure_values(*in.lot, f, maker);
        // Maker and figure are looked up again in the reference, whose positions need not be those
        // of this lot.
        const auto rm = std::find(in.reference->makers.begin(), in.reference->makers.end(), c.maker);
        other = figure_values(*in.reference, figure_index(*in.reference, c.figure),
                              static_cast<size_t>(rm - in.reference->makers.begin()));
    } else {
        // c.column must be one of the lot's group columns, as the result is dereferenced right
        // away.
        const auto column = std::find_if(in.lot->groups.begin(), in.lot->groups.end(),
                                         [&](const GroupColumn& g) { return g.name == c.column; });
        const auto group = static_cast<uint32_t>(std::find(column->values.begin(), column->values.end(), c.group) -
                                                 column->values.begin());
        // Units of other makers go into neither sample, and neither do units without a finite
        // value, so "the rest of the lot" means the rest of this maker's units.
        for (size_t u = 0; u < in.lot->units(); ++u) {
            const double v = in.lot->value(u, f);
            if (in.lot->maker_of[u] == maker && std::isfinite(v))
                (column->of_unit[u] == group ? sample : other).push_back(v);
        }
        sample_label = picture_text(c.column + " " + c.group);
        other_label = "the rest of the lot";
    }
    double low = INFINITY, high = -INFINITY;
    for (const std::vector<double>* values : {&sample, &other})
        for (double v : *values) {
            low = std::min(low, v);
            high = std::max(high, v);
        }
    // When all values are equal the range has no width and share_line() would divide by 0. Values
    // of 2.0 get the range 1.5 to 2.5 and fall into bin 15, in the middle.
    if (!(high > low)) {
        low -= 0.5;
        high += 0.5;
    }
    zandrel_plot::LinePanel panel;
    panel.title = format("%s, %s: %zu against %zu units", c.maker.c_str(), c.figure.c_str(), c.n, c.n_reference);
    panel.x_title = c.figure;
    panel.lines.push_back(share_line(sample_label, 0, false, sample, low, high));
    panel.lines.push_back(share_line(other_label, 1, true, other, low, high));
    zandrel_plot::LinePlotView view;
    view.title = "Moved: " + c.figure + ", " + sample_label;
    view.subtitle = format("against %s: shift %+.2f robust sd, spread x %.2f, KS p %.2g", other_label.c_str(), c.shift,
                           c.spread_ratio, c.ks_p);
    view.y_title = "share of the units per bin";
    view.panels.push_back(panel);
    return {"process_compare", format("process-compare-%zu", number), zandrel_plot::line_plot_drawing(view)};
}

} // namespace

// Compared with RunChart::figure as exact text, so a figure renamed elsewhere must be renamed here
// to stay charted without drift.
const char* const kRunChartFigures[4] = {"wb_ratio1", "wb_ratio2", "wb_ratio3", "unit_falloff_ch0"};

// Run charts come first, then yields, then comparisons. A null table leaves out its pictures;
// `lot` must be set as soon as one of the tables is.
std::vector<UnitDrawing> process_drawings(const ProcessPictureInput& in)
{
    std::vector<UnitDrawing> out;
    if (in.charts != nullptr)
        for (const RunChart& chart : *in.charts)
            if (chart.n >= kMinChartUnits && charted(chart))
                out.push_back(run_chart_drawing(in, chart));
    if (in.yields != nullptr && in.lot->units() >= kMinChartUnits)
        for (UnitDrawing& d : yield_drawings(*in.yields))
            out.push_back(std::move(d));
    if (in.comparisons != nullptr) {
        // Counts only the comparisons drawn, so the picture numbers have no gaps: if the second
        // and fourth of four moved, they become 1 and 2. A comparison without a column needs the
        // reference lot and is passed over without one.
        size_t number = 0;
        for (const Comparison& c : *in.comparisons)
            if (c.moved && (!c.column.empty() || in.reference != nullptr))
                out.push_back(compare_drawing(in, c, ++number));
    }
    return out;
}

} // namespace zandrel_inspect
