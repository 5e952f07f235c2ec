// SPDX-License-Identifier: Apache-2.0
#include "report/html_process.h"

#include <cmath>

#include "report/html_pages.h"
#include "report/html_text.h"
#include "text/message_text.h"
#include "text/text_format.h"

namespace zandrel_inspect {

namespace {

// Names and manifest labels as one line of text, control characters
// spelled out.
std::string cell(const std::string& text)
{
    // one_line works on the plain text and the escaping comes last, so whatever it spells out is
    // escaped too.
    return "<td>" + html_escaped(one_line(text)) + "</td>";
}

// `fmt` must take exactly one double, which is why callers cast counts and print them with "%.0f".
// The default keeps six significant digits, so 1234.5678 shows as 1234.57. NaN becomes a dash,
// while an infinity is still printed.
std::string number_cell(double v, const char* fmt = "%.6g")
{
    return "<td class=\"n\">" + (std::isnan(v) ? std::string("-") : format(fmt, v)) + "</td>";
}

// A limit that is not given is a dash.
std::string limit_cell(double v)
{
    // An infinite limit counts as not given too; number_cell alone would catch only NaN and print
    // "inf".
    return std::isfinite(v) ? number_cell(v, "%g") : "<td class=\"n\">-</td>";
}

std::string capability_table(const std::vector<CapabilityRow>& rows)
{
    std::string h = "<h2>Capability (worst first)</h2>\n<table>\n<tr><th>maker</th><th>figure</th><th>n</th>"
                    "<th>mean</th><th>sd</th><th>robust sd</th><th>lower limit</th><th>upper limit</th><th>Cpk</th>"
                    "<th>expected outside</th><th>outside</th></tr>\n";
    // Rows appear in the order received, so the caller has to sort them for the heading's "worst
    // first" to hold.
    for (const CapabilityRow& r : rows)
        h += "<tr>" + cell(r.maker) + cell(r.figure) + number_cell(static_cast<double>(r.n), "%.0f") +
             number_cell(r.mean) + number_cell(r.sd, "%.4g") + number_cell(r.robust_sd, "%.4g") +
             limit_cell(r.lower) + limit_cell(r.upper) + number_cell(r.cpk, "%.2f") +
             number_cell(r.expected_outside, "%.3g") + number_cell(static_cast<double>(r.outside), "%.0f") + "</tr>\n";
    return h + "</table>\n";
}

std::string drift_table(const ProcessPage& page)
{
    // The 1e-6 is only text here: every finding in the charts is listed, so the wording has to
    // follow the threshold that the detection uses.
    std::string h = "<h2>Production order (" + html_escaped(page.pictures.order) +
                    ")</h2>\n<p>Changes of level (the Mann-Whitney test of before against after at "
                    "the split where it differs most) and of spread (the same test on the differences of "
                    "consecutive pairs), p below 1e-6.</p>\n<table>\n<tr><th>maker</th><th>figure</th>"
                    "<th>change</th><th>at unit</th><th>file</th><th>before</th><th>after</th><th>p</th></tr>\n";
    size_t found = 0;
    for (const RunChart& c : *page.pictures.charts)
        for (const DriftFinding& f : c.drift) {
            ++found;
            // Two different numbers: `position` is the place in production order, while `unit`
            // indexes the list of files, which must therefore reach every unit named in a finding.
            h += "<tr>" + cell(c.maker) + cell(c.figure) + cell(drift_kind_name(f.kind)) +
                 number_cell(static_cast<double>(f.position), "%.0f") + cell((*page.files)[f.unit]) +
                 number_cell(f.before, "%.4g") + number_cell(f.after, "%.4g") + number_cell(f.p, "%.2g") + "</tr>\n";
        }
    h += "</table>\n";
    // The note follows the table, whose head stays even with no rows.
    return found == 0 ? h + "<p>No change of level or spread.</p>\n" : h;
}

std::string yield_table(const std::vector<YieldRow>& rows)
{
    std::string h = "<h2>Yield</h2>\n<table>\n<tr><th>by</th><th>group</th><th>units</th><th>pass</th><th>fail</th>"
                    "<th>error</th><th>yield</th></tr>\n";
    // yield() is a fraction, so 0.985 is shown as "98.5 %".
    for (const YieldRow& r : rows)
        h += "<tr>" + cell(r.column) + cell(r.group) + number_cell(static_cast<double>(r.units), "%.0f") +
             number_cell(static_cast<double>(r.pass), "%.0f") + number_cell(static_cast<double>(r.fail), "%.0f") +
             number_cell(static_cast<double>(r.error), "%.0f") + number_cell(100 * r.yield(), "%.1f %%") + "</tr>\n";
    return h + "</table>\n";
}

std::string moved_table(const std::vector<Comparison>& rows)
{
    // The limits named in this text are not applied here; the `moved` flag of each comparison
    // alone decides, and the two must agree.
    std::string h = "<h2>Figures that moved</h2>\n<p>Against the reference lot, or a group against the rest of "
                    "the lot: KS p below 0.001 and a shift of half a robust sd or a spread ratio beyond 1.5.</p>\n"
                    "<table>\n<tr><th>group</th><th>maker</th><th>figure</th><th>median</th><th>reference</th>"
                    "<th>shift (robust sd)</th><th>spread ratio</th><th>KS D</th><th>KS p</th></tr>\n";
    size_t moved = 0;
    for (const Comparison& c : rows) {
        if (!c.moved)
            continue;
        ++moved;
        // An empty column marks a comparison with the reference lot; otherwise the column and
        // group name the part set against the rest. The shift always shows its sign, as in
        // "+0.75".
        h += "<tr>" + cell(c.column.empty() ? "reference lot" : c.column + " " + c.group) + cell(c.maker) +
             cell(c.figure) + number_cell(c.median) + number_cell(c.median_reference) + number_cell(c.shift, "%+.2f") +
             number_cell(c.spread_ratio, "%.2f") + number_cell(c.ks_d, "%.3f") + number_cell(c.ks_p, "%.2g") + "</tr>\n";
    }
    h += "</table>\n";
    return moved == 0 ? h + "<p>Nothing moved.</p>\n" : h;
}

} // namespace

// Returns false with `error` from the encoder as soon as one picture fails. `html` is assigned
// only at the end, so the caller's string is left as it was on failure.
bool process_page(const ProcessPage& page, std::string& html, std::string& error)
{
    std::string h = page_head("Process view of the lot");
    h += "<p><a href=\"index.html\">\u2190 lot report</a></p>\n<h1>Process view of the lot</h1>\n";
    // The sections read through pointers without a test, so capability, charts, files, yields and
    // comparisons must all be set, pointing to empty lists where there is nothing to show.
    h += capability_table(*page.capability);
    h += drift_table(page);
    h += yield_table(*page.pictures.yields);
    h += moved_table(*page.pictures.comparisons);
    h += "<h2>Pictures</h2>\n<div class=\"plots\">\n";
    const std::vector<UnitDrawing> drawings = process_drawings(page.pictures);
    for (size_t i = 0; i < drawings.size(); ++i) {
        std::string svg;
        if (!zandrel_plot::encode_drawing(drawings[i].drawing, zandrel_plot::PictureFormat::Svg, svg, error))
            return false;
        // Inlined pictures share the ids of one page, so each gets a prefix of its own, "q0-",
        // "q1-" and so on, to keep equal ids apart.
        h += "<figure>" + inline_svg(svg, format("q%zu-", i)) + "</figure>\n";
    }
    html = h + "</div>\n</body>\n</html>\n";
    return true;
}

} // namespace zandrel_inspect
