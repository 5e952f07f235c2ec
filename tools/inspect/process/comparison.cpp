// SPDX-License-Identifier: Apache-2.0
#include "process/comparison.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "process/statistics.h"
#include "text/csv_text.h"

namespace zandrel_inspect {

namespace {

// Finds where a lot differs, either from a reference lot or within itself, one group of units
// against the rest. Both routes describe two samples, run a KS test on them and end in judged, the
// one place that decides whether a figure has moved. compare_with_reference returns a row for each
// figure and maker found in both lots, moved or not, while compare_groups keeps only the moved
// ones.
constexpr double kInf = std::numeric_limits<double>::infinity();

// The comparison of two samples from their spreads and KS test, the
// reference second.
Comparison judged(const Spread& s, const Spread& r, const KsResult& ks)
{
    Comparison c;
    c.n = s.n;
    c.n_reference = r.n;
    c.median = s.median;
    c.median_reference = r.median;
    c.robust_sd = s.robust_sd;
    c.robust_sd_reference = r.robust_sd;
    // A reference without spread (every unit one autofocus code) gives an
    // infinite shift for any other median, and no shift for its own.
    const double offset = s.median - r.median;
    // The shift is in robust deviations of the reference: median 105 against 100 with deviation 2
    // gives 2.5.
    c.shift = r.robust_sd > 0 ? offset / r.robust_sd : (offset == 0 ? 0 : std::copysign(kInf, offset));
    // Two samples without spread count as alike, ratio 1; spread against a reference with none
    // gives infinity.
    c.spread_ratio = r.robust_sd > 0 ? s.robust_sd / r.robust_sd : (s.robust_sd == 0 ? 1 : kInf);
    c.ks_d = ks.d;
    c.ks_p = ks.p;
    const bool shifted = std::fabs(c.shift) >= kMovedShift;
    // Narrowing counts as much as widening: were the threshold 2, ratios of 2 and of 0.5 would
    // both pass.
    const bool spread = c.spread_ratio >= kMovedSpreadRatio || c.spread_ratio <= 1 / kMovedSpreadRatio;
    // A small p-value alone is not enough, since in a large lot even a trifling difference gets
    // one. An empty side never counts as moved.
    c.moved = s.n > 0 && r.n > 0 && ks.p < kMovedPValue && (shifted || spread);
    return c;
}

Comparison compare_samples(const std::vector<double>& sample, const std::vector<double>& reference)
{
    return judged(describe(sample), describe(reference), ks_two_sample(sample, reference));
}

// One figure of one maker's units, each value with its group, in
// ascending order of value: sorted once, then split for every group.
struct Labelled {
    double value;
    // Index into the values of the group column.
    uint32_t group;
};

// Shift and spread ratio are infinite against a reference without spread, and are then written as
// inf or -inf.
std::string signed_field(double v)
{
    return std::isinf(v) ? (v > 0 ? "inf" : "-inf") : csv_number(v);
}

} // namespace

std::vector<Comparison> compare_with_reference(const ProcessLot& lot, const ProcessLot& reference)
{
    std::vector<Comparison> rows;
    for (size_t f = 0; f < lot.figures.size(); ++f) {
        // Figures and makers are matched by name, because their indexes may differ between the two
        // lots. What the reference lacks gives no row.
        const size_t rf = figure_index(reference, lot.figures[f]);
        if (rf == reference.figures.size())
            continue;
        for (size_t m = 0; m < lot.makers.size(); ++m) {
            const auto rm = std::find(reference.makers.begin(), reference.makers.end(), lot.makers[m]);
            if (rm == reference.makers.end())
                continue;
            Comparison c = compare_samples(figure_values(lot, f, m),
                                           figure_values(reference, rf, static_cast<size_t>(rm - reference.makers.begin())));
            c.maker = lot.makers[m];
            c.figure = lot.figures[f];
            rows.push_back(c);
        }
    }
    return rows;
}

std::vector<Comparison> compare_groups(const ProcessLot& lot)
{
    std::vector<Comparison> rows;
    std::vector<Labelled> labelled;
    std::vector<double> inside, rest;
    for (const GroupColumn& column : lot.groups) {
        // With a single group there would be no rest to compare it with.
        if (column.values.size() < 2 || column.values.size() > kMaxGroups)
            continue;
        // Found by maker and figure, listed by group, maker and figure.
        std::vector<std::pair<size_t, Comparison>> found;
        for (size_t m = 0; m < lot.makers.size(); ++m)
            for (size_t f = 0; f < lot.figures.size(); ++f) {
                labelled.clear();
                for (size_t u = 0; u < lot.units(); ++u) {
                    const double v = lot.value(u, f);
                    // Besides having nothing to compare, a NaN would break the ordering that
                    // std::sort relies on.
                    if (lot.maker_of[u] == m && std::isfinite(v))
                        labelled.push_back(Labelled{v, column.of_unit[u]});
                }
                std::sort(labelled.begin(), labelled.end(),
                          [](const Labelled& a, const Labelled& b) { return a.value < b.value; });
                for (uint32_t g = 0; g < column.values.size(); ++g) {
                    inside.clear();
                    rest.clear();
                    // Splitting in order leaves both parts ascending, as ks_sorted needs, without
                    // another sort per group: values 1, 2, 3 of groups 0, 1, 0 give inside 1, 3
                    // and rest 2 for group 0.
                    for (const Labelled& l : labelled)
                        (l.group == g ? inside : rest).push_back(l.value);
                    Comparison c = judged(describe(inside), describe(rest), ks_sorted(inside, rest));
                    if (!c.moved)
                        continue;
                    c.column = column.name;
                    c.group = column.values[g];
                    c.maker = lot.makers[m];
                    c.figure = lot.figures[f];
                    // One number that orders by group, then maker, then figure. With 3 makers and
                    // 4 figures, group 1, maker 2, figure 3 gives (1 * 3 + 2) * 4 + 3 = 23. No two
                    // entries of a column share a key, so an unstable sort will do.
                    found.emplace_back((g * lot.makers.size() + m) * lot.figures.size() + f, c);
                }
            }
        std::sort(found.begin(), found.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        for (auto& entry : found)
            rows.push_back(std::move(entry.second));
    }
    return rows;
}

std::string comparison_csv(const std::vector<Comparison>& rows)
{
    // The names here must stay in the order in which the loop below appends the fields.
    std::string out = "column,group,maker,figure,n,n_reference,median,median_reference,robust_sd,"
                      "robust_sd_reference,shift,spread_ratio,ks_d,ks_p,moved\n";
    for (const Comparison& c : rows)
        out += csv_field(c.column) + "," + csv_field(c.group) + "," + csv_field(c.maker) + "," + csv_field(c.figure) +
               "," + std::to_string(c.n) + "," + std::to_string(c.n_reference) + "," + csv_number(c.median) + "," +
               csv_number(c.median_reference) + "," + csv_number(c.robust_sd) + "," +
               csv_number(c.robust_sd_reference) + "," + signed_field(c.shift) + "," + signed_field(c.spread_ratio) +
               "," + csv_number(c.ks_d) + "," + csv_number(c.ks_p) + "," + (c.moved ? "yes" : "no") + "\n";
    return out;
}

} // namespace zandrel_inspect
