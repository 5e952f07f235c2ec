/*
 * Condenses the reports of a run into one row of figures per unit, then renders the result as text
 * or JSON. summarise works in passes: it fills the rows, takes each figure's median and range over
 * them, and only then judges each row, since the flags depend on the whole batch. Both renderers
 * read the finished Summary and follow its rows' pointers back to the reports. A figure keeps one
 * index throughout: 0 to 2 are the white-balance ratios, 3 + 2c and 4 + 2c the minimum and maximum
 * ratio of channel c.
 */
#include "summary.h"

#include <algorithm>
#include <cmath>

#include "text_format.h"

namespace zandrel_inspect {

namespace {

using nlohmann::ordered_json;

// Table rows are padded column by column; the last one needs no padding.
void end_row(std::string& out)
{
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    out += "\n";
}

// The order must match the indices summarise fills: "ratio ch2 min" stands at 3 + 2 * 2 = 7. A
// reordering here would mislabel figures in the outlier lines and the JSON without any compile
// error.
const char* const kFigureNames[kSummaryFigures] = {
    "wb_ratio1",     "wb_ratio2",     "wb_ratio3",     "ratio ch0 min", "ratio ch0 max", "ratio ch1 min",
    "ratio ch1 max", "ratio ch2 min", "ratio ch2 max", "ratio ch3 min", "ratio ch3 max"};

// Takes a copy because it sorts. An even count averages the middle two: 1.0, 1.2, 1.4, 2.0 gives
// 1.3. NaN must be filtered out beforehand, as it breaks the ordering std::sort relies on.
double median_of(std::vector<double> values)
{
    if (values.empty())
        return NAN;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

// "1 1 1" for autofocus, white balance and lens shading offered.
std::string items_key(const UnitReport& u)
{
    // The string serves both as the key compared between units and as the text shown in the table,
    // so a change of format reaches the JSON too.
    return std::string(u.items[CALIB_ITEM_AF].offered ? "1" : "0") + " " + (u.items[CALIB_ITEM_WB].offered ? "1" : "0") +
           " " + (u.items[CALIB_ITEM_LSC].offered ? "1" : "0");
}

std::string base_name(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

ordered_json jdouble(double v)
{
    // JSON has no NaN or infinity, so such a figure is written as null.
    return std::isfinite(v) ? ordered_json(v) : ordered_json(nullptr);
}

} // namespace

Summary summarise(const std::vector<UnitReport>& units)
{
    Summary summary;
    for (const UnitReport& u : units) {
        SummaryRow row{};
        row.unit = &u;
        row.values[0] = u.wb_ratio1[0];
        row.values[1] = u.wb_ratio2[0];
        row.values[2] = u.wb_ratio3;
        for (int c = 0; c < kChannels; ++c) {
            const Range& q = u.ratio_range[c];
            // A channel without a finite ratio has no range to report. NAN keeps it out of the
            // batch figures below and makes the row an outlier for it.
            row.values[3 + 2 * c] = q.finite > 0 ? q.min : NAN;
            row.values[4 + 2 * c] = q.finite > 0 ? q.max : NAN;
        }
        summary.rows.push_back(row);
    }
    for (int k = 0; k < kSummaryFigures; ++k) {
        std::vector<double> values;
        // Only finite values count towards the median and range, so one broken unit does not spoil
        // the figure for the others. With none left, all three are NAN.
        for (const SummaryRow& row : summary.rows)
            if (std::isfinite(row.values[k]))
                values.push_back(row.values[k]);
        summary.median[k] = median_of(values);
        summary.low[k] = values.empty() ? NAN : *std::min_element(values.begin(), values.end());
        summary.high[k] = values.empty() ? NAN : *std::max_element(values.begin(), values.end());
    }
    const size_t n = summary.rows.size();
    for (SummaryRow& row : summary.rows) {
        const std::string& name = row.unit->file;
        for (int k = 0; k < kSummaryFigures; ++k) {
            const double m = summary.median[k];
            const double v = row.values[k];
            // With a median of 0.80 the tolerance is 0.05 * 0.80 = 0.04, so 0.83 passes and 0.85
            // is flagged. The finiteness test has to be explicit, because a comparison with NaN is
            // false and would let the value pass. fabs(m) keeps the tolerance from going negative.
            row.outlier[k] = !std::isfinite(v) || std::fabs(v - m) > kOutlierFraction * std::fabs(m);
            if (row.outlier[k])
                summary.outliers.push_back(format("%s: %s %s, batch median %s", name.c_str(), kFigureNames[k],
                                                  number_text(v, 4).c_str(), number_text(m, 4).c_str()));
        }
        size_t same_kind = 0, same_items = 0;
        // The row counts itself too, so a unit alone in its run is not an outlier.
        for (const SummaryRow& other : summary.rows) {
            same_kind += other.unit->kind == row.unit->kind;
            same_items += items_key(*other.unit) == items_key(*row.unit);
        }
        // Doubling avoids rounding n / 2, and exactly half is enough: 2 of 4 gives 4 < 4, not
        // flagged, while 2 of 5 gives 4 < 5, flagged. When no kind reaches half, each row is
        // flagged.
        row.kind_outlier = 2 * same_kind < n;
        row.items_outlier = 2 * same_items < n;
        if (row.kind_outlier)
            summary.outliers.push_back(name + ": kind " + kind_name(row.unit->kind) +
                                       " is shared by fewer than half of the units");
        if (row.items_outlier)
            summary.outliers.push_back(name + ": items offered (AF WB LSC) " + items_key(*row.unit) +
                                       " are shared by fewer than half of the units");
    }
    return summary;
}

std::string text_summary(const Summary& summary)
{
    std::string out = format("== Summary of %zu units ==\n", summary.rows.size());
    out += format("  %-20s  %-4s  %-22s  %-9s  %-9s  %-9s  %-9s", "unit", "id", "kind", "AF WB LSC", "wb_ratio1",
                  "wb_ratio2", "wb_ratio3");
    for (int c = 0; c < kChannels; ++c)
        out += format("  %-15s", format("ratio ch%d", c).c_str());
    end_row(out);
    for (const SummaryRow& row : summary.rows) {
        const UnitReport& u = *row.unit;
        // The widths repeat those of the heading and must change with them. They are minimums: a
        // longer name pushes its row to the right and is not cut. The star joins the text before
        // padding, so it uses up column width and does not shift the next cell.
        out += format("  %-20s  0x%02X  %-22s  %-9s", base_name(u.file).c_str(), u.maker_id,
                      (std::string(kind_name(u.kind)) + (row.kind_outlier ? " *" : "")).c_str(),
                      (items_key(u) + (row.items_outlier ? " *" : "")).c_str());
        for (int k = 0; k < 3; ++k)
            out += format("  %-9s", (number_text(row.values[k], 4) + (row.outlier[k] ? "*" : "")).c_str());
        for (int c = 0; c < kChannels; ++c) {
            // Each end of the range carries its own star, as the minimum and maximum are judged
            // separately.
            const int lo = 3 + 2 * c, hi = 4 + 2 * c;
            const std::string cell = number_text(row.values[lo], 3) + (row.outlier[lo] ? "*" : "") + ".." +
                                     number_text(row.values[hi], 3) + (row.outlier[hi] ? "*" : "");
            out += format("  %-15s", cell.c_str());
        }
        end_row(out);
    }
    out += "  white-balance ratios across the units:\n";
    // The spread is the full range relative to the median: 0.78 to 0.82 around 0.80 gives 100 *
    // 0.04 / 0.80 = 5 %.
    for (int k = 0; k < 3; ++k)
        out += format("    %s  %s..%s, spread %s %% of the median %s\n", kFigureNames[k],
                      number_text(summary.low[k], 4).c_str(), number_text(summary.high[k], 4).c_str(),
                      number_text(100.0 * (summary.high[k] - summary.low[k]) / summary.median[k], 2).c_str(),
                      number_text(summary.median[k], 4).c_str());
    out += format("  outliers (* above): more than %.0f %% from the batch median, not finite, or a kind or set of "
                  "items that fewer than half of the units share\n",
                  100.0 * kOutlierFraction);
    if (summary.outliers.empty())
        out += "    none\n";
    for (const std::string& line : summary.outliers)
        out += "    " + line + "\n";
    return out;
}

// ordered_json keeps insertion order, so the order of the assignments is the order of the keys in
// the output.
ordered_json json_summary(const Summary& summary)
{
    ordered_json j;
    ordered_json figures = ordered_json::array();
    for (int k = 0; k < kSummaryFigures; ++k) {
        ordered_json f;
        f["figure"] = kFigureNames[k];
        f["median"] = jdouble(summary.median[k]);
        f["min"] = jdouble(summary.low[k]);
        f["max"] = jdouble(summary.high[k]);
        figures.push_back(f);
    }
    j["figures"] = figures;
    ordered_json units = ordered_json::array();
    for (const SummaryRow& row : summary.rows) {
        ordered_json u;
        // The path is given in full here, while the text table shows only its last component;
        // units of the same name in different folders stay distinguishable.
        u["file"] = row.unit->file;
        u["maker_id"] = row.unit->maker_id;
        u["kind_name"] = kind_name(row.unit->kind);
        u["kind_outlier"] = row.kind_outlier;
        u["items_offered"] = items_key(*row.unit);
        u["items_outlier"] = row.items_outlier;
        ordered_json values = ordered_json::object();
        // A braced list of pairs that each begin with a string becomes a JSON object, so each
        // figure name maps to an object with "value" and "outlier".
        for (int k = 0; k < kSummaryFigures; ++k)
            values[kFigureNames[k]] = {{"value", jdouble(row.values[k])}, {"outlier", row.outlier[k]}};
        u["figures"] = values;
        units.push_back(u);
    }
    j["units"] = units;
    j["outlier_fraction"] = kOutlierFraction;
    j["outliers"] = summary.outliers;
    return j;
}

} // namespace zandrel_inspect
