// SPDX-License-Identifier: Apache-2.0
#include "process/capability.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "process/statistics.h"
#include "text/csv_text.h"

namespace zandrel_inspect {

namespace {

// Rates each maker's units against the limits on each figure and writes the rows as CSV. The work
// is first listed as tasks, which the job runner then carries out, each writing only its own slot
// in two arrays sized beforehand. Afterwards the filled slots are gathered and sorted. An absent
// limit is held as an infinity throughout, so one-sided limits need no branch of their own.
constexpr double kInf = std::numeric_limits<double>::infinity();

// An absent limit makes its side infinite, so std::min takes the other. Limits 0 and 10 with mean
// 6 and sd 1 give margin 4 and Cpk 4/3.
double cpk_of(const Spread& s, double lower, double upper)
{
    if (s.n < 2)
        return NAN;
    const double margin = std::min(upper - s.mean, s.mean - lower);
    // Kept apart from the division because a mean exactly on a limit would give 0/0, a NaN. It
    // counts as inside.
    if (s.sd == 0)
        return margin >= 0 ? kInf : -kInf;
    return margin / (3 * s.sd);
}

double expected_outside(const Spread& s, double lower, double upper)
{
    if (s.n < 2)
        return NAN;
    // Without spread the fraction is all or nothing, and a mean on a limit is inside, in step with
    // cpk_of.
    if (s.sd == 0)
        return s.mean < lower || s.mean > upper ? 1.0 : 0.0;
    // Each tail from its own side, so that a tail of 1e-12 is not lost
    // against 1.
    return normal_cdf((lower - s.mean) / s.sd) + normal_cdf((s.mean - upper) / s.sd);
}

// A Cpk of a figure without spread is infinite, which pandas reads as inf;
// only a missing one is empty.
std::string cpk_field(double cpk)
{
    return std::isinf(cpk) ? (cpk > 0 ? "inf" : "-inf") : csv_number(cpk);
}

} // namespace

std::vector<CapabilityRow> capability(const ProcessLot& lot, const std::vector<FigureLimit>& limits,
                                      const ParallelJobs& jobs)
{
    // One row per limited figure and maker, each worked out on its own.
    struct Task {
        size_t figure, maker;
        double lower, upper;
    };
    std::vector<Task> tasks;
    for (size_t f = 0; f < lot.figures.size(); ++f) {
        // Starts unlimited and narrows: limits 0..10 and 2..inf on one figure leave 2..10.
        double lower = -kInf, upper = kInf;
        bool limited = false;
        for (const FigureLimit& limit : limits)
            if (limit.figure == lot.figures[f]) {
                lower = std::max(lower, limit.min);
                upper = std::min(upper, limit.max);
                // An entry infinite on both sides limits nothing, so by itself it gives the figure
                // no tasks.
                limited = limited || std::isfinite(limit.min) || std::isfinite(limit.max);
            }
        if (limited)
            for (size_t m = 0; m < lot.makers.size(); ++m)
                tasks.push_back(Task{f, m, lower, upper});
    }
    std::vector<CapabilityRow> found(tasks.size());
    // char rather than bool: std::vector<bool> packs neighbours into one byte, and tasks on
    // different threads would then race on it.
    std::vector<char> has_row(tasks.size(), 0);
    // The tasks use locals by reference and their results are read right after, so jobs must
    // finish them all before it returns.
    jobs(tasks.size(), [&](size_t t) {
        const Task& task = tasks[t];
        const std::vector<double> values = figure_values(lot, task.figure, task.maker);
        // A maker of units none of which has the figure (units that
        // could not be read) has no capability to show.
        if (values.empty())
            return;
        const Spread s = describe(values);
        CapabilityRow& row = found[t];
        row.maker = lot.makers[task.maker];
        row.figure = lot.figures[task.figure];
        row.n = s.n;
        // All units of the maker less those with a value: 50 units with 47 values give 3.
        row.not_finite = static_cast<size_t>(std::count(lot.maker_of.begin(), lot.maker_of.end(), task.maker)) - s.n;
        row.mean = s.mean;
        row.sd = s.sd;
        row.median = s.median;
        row.robust_sd = s.robust_sd;
        row.lower = task.lower;
        row.upper = task.upper;
        row.cpk = cpk_of(s, task.lower, task.upper);
        row.expected_outside = expected_outside(s, task.lower, task.upper);
        for (double v : values)
            row.outside += v < task.lower || v > task.upper ? 1 : 0;
        has_row[t] = 1;
    });
    std::vector<CapabilityRow> rows;
    for (size_t t = 0; t < tasks.size(); ++t)
        if (has_row[t])
            rows.push_back(std::move(found[t]));
    // NaN needs its own rule, as a plain < would not be a valid ordering for the sort. Rows of
    // equal Cpk keep the task order, by figure and then maker.
    std::stable_sort(rows.begin(), rows.end(), [](const CapabilityRow& a, const CapabilityRow& b) {
        if (std::isnan(b.cpk))
            return !std::isnan(a.cpk);
        return !std::isnan(a.cpk) && a.cpk < b.cpk;
    });
    return rows;
}

std::string capability_csv(const std::vector<CapabilityRow>& rows)
{
    std::string out = "maker,figure,n,not_finite,mean,sd,median,robust_sd,lower_limit,upper_limit,cpk,"
                      "expected_outside,outside\n";
    for (const CapabilityRow& r : rows) {
        out += csv_field(r.maker) + "," + csv_field(r.figure) + "," + std::to_string(r.n) + "," +
               std::to_string(r.not_finite) + "," + csv_number(r.mean) + "," + csv_number(r.sd) + "," +
               csv_number(r.median) + "," + csv_number(r.robust_sd) + "," + csv_number(r.lower) + "," +
               csv_number(r.upper) + "," + cpk_field(r.cpk) + "," + csv_number(r.expected_outside) + "," +
               std::to_string(r.outside) + "\n";
    }
    return out;
}

} // namespace zandrel_inspect
