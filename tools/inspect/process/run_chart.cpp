// SPDX-License-Identifier: Apache-2.0
#include "process/run_chart.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "process/statistics.h"
#include "text/csv_text.h"

namespace zandrel_inspect {

namespace {

// Charts each limited figure per maker in production order and searches every series for a change
// of level and of spread. run_charts sorts the lot once, prepares one task per figure and maker,
// and hands them to the job runner; a job reads the shared lot, order and positions and writes its
// own chart and flag. The findings land in the chart's drift list, which drift_csv flattens into
// lines.
constexpr double kInf = std::numeric_limits<double>::infinity();

// A pair's absolute difference estimates sigma * 2 / sqrt(pi) on average;
// its median, sigma * sqrt(2) * 0.6745 (the median of |N(0, 2 sigma^2)|).
constexpr double kPairMedianToSigma = 1.0 / (1.41421356237309505 * 0.674489750196081743);

// Splits the series where the rank test sees its strongest change and reports the medians of the
// two sides. values must be in production order, with units parallel to it.
void find_level_change(const std::vector<double>& values, const std::vector<size_t>& units,
                       const std::vector<size_t>& position, double p_threshold, RunChart& chart)
{
    const ChangePoint c = rank_change_point(values);
    // c.at is the index of the first value after the change, and 0 means there is none. The
    // negated comparison also turns away a p-value that is NaN.
    if (c.at == 0 || !(c.p < p_threshold))
        return;
    DriftFinding f;
    f.kind = DriftKind::Level;
    f.unit = units[c.at];
    // The place in the whole lot, counted from 1 and including other makers' units, not the index
    // within this series.
    f.position = position[f.unit];
    f.before = median_of(std::vector<double>(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(c.at)));
    f.after = median_of(std::vector<double>(values.begin() + static_cast<std::ptrdiff_t>(c.at), values.end()));
    f.p = c.p;
    chart.drift.push_back(f);
}

// Reduces a change of spread to a change of level: the differences within neighbouring pairs grow
// with the spread, while a shift of the mean touches at most the one pair that straddles it.
void find_spread_change(const std::vector<double>& values, const std::vector<size_t>& units,
                        const std::vector<size_t>& position, double p_threshold, RunChart& chart)
{
    std::vector<double> pairs;
    // The pairs do not overlap, so no value counts twice. Five values give the pairs (0, 1) and
    // (2, 3) and leave the last one out; writing i + 1 < size also keeps an empty series from
    // wrapping below zero.
    for (size_t i = 0; i + 1 < values.size(); i += 2)
        pairs.push_back(std::fabs(values[i + 1] - values[i]));
    const ChangePoint c = rank_change_point(pairs);
    if (c.at == 0 || !(c.p < p_threshold))
        return;
    DriftFinding f;
    f.kind = DriftKind::Spread;
    // Pair i starts at value 2 * i, so a change at pair 3 is reported at value 6, the first unit
    // of that pair.
    f.unit = units[2 * c.at];
    f.position = position[f.unit];
    // The factor is about 1.048: a median pair difference of 0.20 is reported as a sigma of about
    // 0.21.
    f.before = kPairMedianToSigma *
               median_of(std::vector<double>(pairs.begin(), pairs.begin() + static_cast<std::ptrdiff_t>(c.at)));
    f.after = kPairMedianToSigma *
              median_of(std::vector<double>(pairs.begin() + static_cast<std::ptrdiff_t>(c.at), pairs.end()));
    f.p = c.p;
    chart.drift.push_back(f);
}

} // namespace

const char* drift_kind_name(DriftKind kind)
{
    return kind == DriftKind::Level ? "level" : "spread";
}

void run_chart_series(const ProcessLot& lot, const RunChart& chart, std::vector<size_t>& units,
                      std::vector<double>& values)
{
    // Sorts the whole lot on each call; run_charts uses the other overload to share one order
    // among its charts.
    run_chart_series(lot, production_order(lot), chart, units, values);
}

void run_chart_series(const ProcessLot& lot, const std::vector<size_t>& order, const RunChart& chart,
                      std::vector<size_t>& units, std::vector<double>& values)
{
    // Cleared before the lookup, so an unknown figure or maker gives an empty series and not the
    // previous one.
    units.clear();
    values.clear();
    const size_t f = figure_index(lot, chart.figure);
    const auto maker = std::find(lot.makers.begin(), lot.makers.end(), chart.maker);
    if (f == lot.figures.size() || maker == lot.makers.end())
        return;
    const auto m = static_cast<size_t>(maker - lot.makers.begin());
    for (size_t u : order) {
        const double v = lot.value(u, f);
        if (lot.maker_of[u] == m && std::isfinite(v)) {
            units.push_back(u);
            values.push_back(v);
        }
    }
}

std::vector<RunChart> run_charts(const ProcessLot& lot, const std::vector<FigureLimit>& limits, double p_threshold,
                                 const ParallelJobs& jobs)
{
    // The lot's order once, then one chart per limited figure and maker,
    // each worked out on its own: every chart ranks its whole series.
    const std::vector<size_t> order = production_order(lot);
    std::vector<size_t> position(lot.units());
    // The inverse of order, counted from 1: the order 2, 0, 1 gives unit 2 position 1, unit 0
    // position 2 and unit 1 position 3.
    for (size_t i = 0; i < order.size(); ++i)
        position[order[i]] = i + 1;
    std::vector<RunChart> tasks;
    for (size_t f = 0; f < lot.figures.size(); ++f) {
        RunChart chart;
        chart.figure = lot.figures[f];
        chart.lower_limit = -kInf;
        chart.upper_limit = kInf;
        bool limited = false;
        for (const FigureLimit& limit : limits)
            if (limit.figure == chart.figure) {
                // Several entries for one figure intersect: 0 .. 10 and 2 .. 12 leave 2 .. 10. An
                // entry with infinite ends still marks the figure as limited, so it is charted.
                chart.lower_limit = std::max(chart.lower_limit, limit.min);
                chart.upper_limit = std::min(chart.upper_limit, limit.max);
                limited = true;
            }
        if (!limited)
            continue;
        for (const std::string& maker : lot.makers) {
            chart.maker = maker;
            tasks.push_back(chart);
        }
    }
    // char and not bool, because std::vector<bool> packs its flags into shared words and jobs
    // running at once would race on them.
    std::vector<char> charted(tasks.size(), 0);
    // tasks keeps its size while the jobs run, so the references into it hold. The runner must not
    // return before the last job is done, as the results are read right after.
    jobs(tasks.size(), [&](size_t t) {
        RunChart& chart = tasks[t];
        std::vector<size_t> units;
        std::vector<double> values;
        run_chart_series(lot, order, chart, units, values);
        if (values.empty())
            return;
        const Spread s = describe(values);
        chart.n = s.n;
        chart.median = s.median;
        chart.robust_sd = s.robust_sd;
        // With a robust sigma of 0, both lines fall on the median, and every value that differs
        // from it counts as beyond control.
        chart.lower_control = s.median - 3 * s.robust_sd;
        chart.upper_control = s.median + 3 * s.robust_sd;
        for (size_t i = 0; i < values.size(); ++i) {
            if (values[i] < chart.lower_control || values[i] > chart.upper_control)
                chart.beyond_control.push_back(units[i]);
            chart.beyond_limits += values[i] < chart.lower_limit || values[i] > chart.upper_limit ? 1 : 0;
        }
        find_level_change(values, units, position, p_threshold, chart);
        find_spread_change(values, units, position, p_threshold, chart);
        // Set last; a task whose series was empty never gets here and is left out of the result.
        charted[t] = 1;
    });
    // Collected in task order, by figure and then maker, whatever order the jobs finished in.
    std::vector<RunChart> charts;
    for (size_t t = 0; t < tasks.size(); ++t)
        if (charted[t])
            charts.push_back(std::move(tasks[t]));
    return charts;
}

// A chart without a finding adds no line, and one with both a level and a spread change adds two.
// A unit beyond the end of unit_names gets an empty file field.
std::string drift_csv(const std::vector<RunChart>& charts, const TextList& unit_names)
{
    std::string out = "maker,figure,kind,position,file,before,after,p_value\n";
    for (const RunChart& c : charts)
        for (const DriftFinding& f : c.drift)
            out += csv_field(c.maker) + "," + csv_field(c.figure) + "," + drift_kind_name(f.kind) + "," +
                   std::to_string(f.position) + "," +
                   csv_field(f.unit < unit_names.size() ? unit_names[f.unit] : std::string()) + "," +
                   csv_number(f.before) + "," + csv_number(f.after) + "," + csv_number(f.p) + "\n";
    return out;
}

} // namespace zandrel_inspect
