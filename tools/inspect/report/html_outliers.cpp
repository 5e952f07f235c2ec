// SPDX-License-Identifier: Apache-2.0
#include "report/html_outliers.h"

#include <cmath>

#include "report/html_text.h"
#include "text/text_format.h"

namespace zandrel_inspect {

namespace {

// Writes the outlier section of the index page: the heading and the rule, then a note or the
// table. outliers_section walks the summary's flat list of outlying figures and folds each run of
// entries with the same unit into one row, so the entries of a unit must stand next to each other.
// unit_cell looks the unit up in the lot for its name and link.
std::string signed_text(double v, int decimals)
{
    return (v >= 0 ? "+" : "") + number_text(v, decimals);
}

// The unit's name, linked to its page when it has one.
std::string unit_cell(const LotView& lot, const Outlier& o)
{
    // A unit index beyond the lot's units falls back to the file name that the outlier itself
    // carries.
    if (o.unit >= lot.units.size())
        return html_escaped(o.file);
    const LotUnit u = lot.units[o.unit];
    const std::string name(u.name);
    if (u.page.empty())
        return html_escaped(name);
    return "<a href=\"" + html_escaped(url_path(std::string(u.page))) + "\">" + html_escaped(name) + "</a>";
}

} // namespace

std::string outliers_section(const LotView& lot, const LotSummary& summary)
{
    const size_t units = summary.outlier_units();
    std::string h = "<section id=\"outliers\">\n";
    h += format("<h2>Outliers: %zu unit%s</h2>\n", units, units == 1 ? "" : "s");
    h += format("<p>A figure more than %s MADs (%s sigma of a normal spread) from the median of the units of the "
                "same maker; farthest out first.</p>\n",
                number_text(summary.mad_k(), 2).c_str(), number_text(summary.mad_k() / kSigmaPerMad, 1).c_str());
    // Tested before the count of units, so that figures which could not be computed are not
    // reported as "None."
    if (!summary.complete()) {
        h += "<p>Not computed: the temporary file of the figures could not be written.</p>\n</section>\n";
        return h;
    }
    if (units == 0)
        return h + "<p>None.</p>\n</section>\n";
    h += "<table id=\"outlier-units\">\n<thead><tr><th>rank</th><th>unit</th><th>maker</th>"
         "<th>farthest (MADs)</th><th>figures: value (MADs from the median; median, MAD)</th></tr></thead>\n<tbody>\n";
    const std::vector<Outlier>& outliers = summary.outliers();
    // The inner loop moves `i` on, at least once per pass because the first entry matches itself.
    // The rank is tested only where a unit starts, so a row never loses part of its figures to the
    // limit.
    for (size_t i = 0; i < outliers.size() && outliers[i].rank <= kReportOutlierUnits;) {
        const Outlier& first = outliers[i];
        double farthest = 0;
        std::string figures;
        for (; i < outliers.size() && outliers[i].unit == first.unit; ++i) {
            const Outlier& o = outliers[i];
            // Compares magnitudes but keeps the sign: 3.2 and -7.5 give -7.5, and a tie keeps the
            // earlier figure.
            farthest = std::fabs(o.mads) > std::fabs(farthest) ? o.mads : farthest;
            figures += (figures.empty() ? "" : "; ") +
                       html_escaped(format("%s %s (%s; %s, %s)", summary_figure_name(o.figure).c_str(),
                                           number_text(o.value, 4).c_str(), signed_text(o.mads, 1).c_str(),
                                           number_text(o.median, 4).c_str(), number_text(o.mad, 4).c_str()));
        }
        h += format("<tr data-rank=\"%zu\"><td class=\"n\">%zu</td><td>", first.rank, first.rank) +
             unit_cell(lot, first) + "</td><td>" + html_escaped(first.kind) + "</td>" +
             format("<td class=\"n\" data-v=\"%.3f\">%s</td><td>", farthest, signed_text(farthest, 1).c_str()) +
             figures + "</td></tr>\n";
    }
    h += "</tbody>\n</table>\n";
    // With 130 outlying units the note counts 30 more.
    if (units > kReportOutlierUnits)
        h += format("<p>%zu more units: --outliers FILE lists every one.</p>\n", units - kReportOutlierUnits);
    return h + "</section>\n";
}

} // namespace zandrel_inspect
