#include "report/html_pages.h"

#include <cmath>

#include "report/html_text.h"
#include "text/text_format.h"

namespace zandrel_inspect {

namespace {

constexpr int kFigureDecimals = 4;

// The whole style of both kinds of page; no file is fetched for it.
const char kStyle[] = R"(<style>
body{font-family:"DejaVu Sans",Verdana,sans-serif;margin:1.5em;color:#141414;font-size:14px}
h1{font-size:1.5em}h2{font-size:1.2em;margin-top:1.6em}
.counts span{display:inline-block;padding:.3em .8em;margin-right:.5em;border-radius:4px;font-weight:bold}
.counts .pass,td.v-pass{background:#dcefdc}.counts .fail,td.v-fail{background:#f6d2d2}.counts .error,td.v-error{background:#e6e6e6}
tr.fail td:first-child{border-left:4px solid #cc1a1a}tr.error td:first-child{border-left:4px solid #777}
table{border-collapse:collapse;margin:.8em 0}th,td{border:1px solid #ccc;padding:.25em .5em;text-align:left}
td.n{text-align:right;font-variant-numeric:tabular-nums}#units td:nth-child(3){min-width:20em}th{background:#f2f2f2;cursor:pointer;user-select:none}
th[aria-sort=ascending]::after{content:" \25B2"}th[aria-sort=descending]::after{content:" \25BC"}
button{margin-right:.3em;padding:.25em .8em}button.on{font-weight:bold;background:#cfe0f5}
.plots{display:flex;flex-wrap:wrap;gap:1em}.plots svg,.pictures img{max-width:100%;height:auto;border:1px solid #ddd}
pre{background:#f6f6f6;padding:.6em;overflow-x:auto}.fail-text{color:#cc1a1a}
</style>
)";

// Sorting by a column (numbers by their data-v, not finite last either
// way), filtering by verdict and by text. Small enough to read.
const char kScript[] = R"(<script>
(function () {
  var table = document.getElementById('units'), body = table.tBodies[0];
  var rows = Array.prototype.slice.call(body.rows), verdict = 'all';
  var search = document.getElementById('search'), shown = document.getElementById('shown');
  var buttons = document.querySelectorAll('button[data-filter]'), heads = table.tHead.rows[0].cells;
  function apply() {
    var q = search.value.toLowerCase(), n = 0;
    rows.forEach(function (r) {
      var show = (verdict === 'all' || r.dataset.verdict === verdict) &&
                 (!q || r.textContent.toLowerCase().indexOf(q) >= 0);
      r.hidden = !show;
      if (show) n++;
    });
    shown.textContent = n + ' of ' + rows.length + ' units shown';
  }
  Array.prototype.forEach.call(buttons, function (b) {
    b.addEventListener('click', function () {
      verdict = b.dataset.filter;
      Array.prototype.forEach.call(buttons, function (o) { o.classList.toggle('on', o === b); });
      apply();
    });
  });
  search.addEventListener('input', apply);
  Array.prototype.forEach.call(heads, function (th, i) {
    th.addEventListener('click', function () {
      var dir = th.getAttribute('aria-sort') === 'ascending' ? -1 : 1, number = th.dataset.type === 'number';
      Array.prototype.forEach.call(heads, function (o) { o.removeAttribute('aria-sort'); });
      th.setAttribute('aria-sort', dir > 0 ? 'ascending' : 'descending');
      rows.sort(function (a, b) {
        var x = a.cells[i], y = b.cells[i];
        if (number) {
          var p = parseFloat(x.dataset.v), q = parseFloat(y.dataset.v);
          if (!isFinite(p) || !isFinite(q)) return isFinite(p) ? -1 : isFinite(q) ? 1 : 0;
          return (p - q) * dir;
        }
        return x.textContent.localeCompare(y.textContent) * dir;
      });
      rows.forEach(function (r) { body.appendChild(r); });
    });
  });
  apply();
})();
</script>
)";

std::string page_head(const std::string& title)
{
    // Nothing may be fetched: no network, no other origin.
    return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
           "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; img-src 'self'; "
           "style-src 'unsafe-inline'; script-src 'unsafe-inline'\">\n<title>" +
           html_escaped(title) + "</title>\n" + kStyle + "</head>\n<body>\n";
}

// A figure that is not a number is no figure (an autofocus word the
// plug-in did not write, a ratio of two zeros): a dash, as the CSV leaves
// the field empty. Infinities are shown.
std::string figure_text(double v)
{
    return std::isnan(v) ? "\u2014" : number_text(v, kFigureDecimals);
}

std::string limit_text(const LotFigure& f)
{
    if (f.low && f.high)
        return figure_text(*f.low) + " .. " + figure_text(*f.high);
    if (f.low)
        return ">= " + figure_text(*f.low);
    if (f.high)
        return "<= " + figure_text(*f.high);
    return "none";
}

std::string failing_text(const UnitView& u)
{
    if (u.verdict.status == UnitStatus::Error)
        return u.verdict.error;
    std::string text;
    for (const FailedLimit& f : u.verdict.failed)
        text += (text.empty() ? "" : "; ") + f.text;
    return text;
}

} // namespace

const char* verdict_name(const UnitView& unit)
{
    return unit_status_name(unit.verdict.status);
}

bool has_unit_page(const LotView& lot, const UnitView& unit)
{
    return lot.units.size() <= kAllPagesLimit || unit.verdict.status != UnitStatus::Pass;
}

std::string unit_page_path(const UnitView& unit, size_t index)
{
    return format("units/%03zu/", index / kUnitsPerFolder) + unit.name + ".html";
}

std::string index_page(const LotView& lot, const std::vector<std::string>& lot_svgs, const std::string& title)
{
    size_t count[3] = {0, 0, 0};
    for (const UnitView& u : lot.units)
        ++count[static_cast<int>(u.verdict.status)];
    std::string h = page_head(title);
    h += "<h1>" + html_escaped(title) + "</h1>\n";
    h += format("<p class=\"counts\"><span class=\"pass\">%zu pass</span><span class=\"fail\">%zu fail</span>"
                "<span class=\"error\">%zu error</span> of %zu units</p>\n",
                count[0], count[1], count[2], lot.units.size());
    if (lot.units.size() > kAllPagesLimit)
        h += format("<p>More than %zu units: pages only for the units that do not pass.</p>\n", kAllPagesLimit);
    h += format("<p>Show: <button data-filter=\"all\" class=\"on\">all (%zu)</button>"
                "<button data-filter=\"pass\">pass (%zu)</button><button data-filter=\"fail\">fail (%zu)</button>"
                "<button data-filter=\"error\">error (%zu)</button> "
                "<input type=\"search\" id=\"search\" placeholder=\"unit, maker, figure\" aria-label=\"filter\"></p>\n",
                lot.units.size(), count[0], count[1], count[2]);
    h += "<p id=\"shown\"></p>\n<table id=\"units\">\n<thead><tr><th>unit</th><th>verdict</th><th>failing figures</th>"
         "<th>maker</th>";
    for (const LotFigure& f : lot.figures)
        if (f.in_table)
            h += "<th data-type=\"number\" title=\"limits: " + html_escaped(limit_text(f)) + "\">" +
                 html_escaped(f.name) + "</th>";
    h += "</tr></thead>\n<tbody>\n";
    for (size_t i = 0; i < lot.units.size(); ++i) {
        const UnitView& u = lot.units[i];
        const char* v = verdict_name(u);
        h += format("<tr class=\"%s\" data-verdict=\"%s\"><td>", v, v);
        if (has_unit_page(lot, u))
            h += "<a href=\"" + html_escaped(url_path(unit_page_path(u, i))) + "\">" + html_escaped(u.name) + "</a>";
        else
            h += html_escaped(u.name);
        h += format("</td><td class=\"v-%s\">%s</td><td>", v, v) + html_escaped(failing_text(u)) + "</td><td>" +
             html_escaped(u.maker) + "</td>";
        for (size_t f = 0; f < lot.figures.size(); ++f) {
            if (!lot.figures[f].in_table)
                continue;
            const double value = f < u.figures.size() ? u.figures[f] : NAN;
            const std::string text = figure_text(value);
            h += "<td class=\"n\" data-v=\"" + text + "\">" + text + "</td>";
        }
        h += "</tr>\n";
    }
    h += "</tbody>\n</table>\n<h2>The lot</h2>\n<div class=\"plots\">\n";
    for (const std::string& svg : lot_svgs)
        h += "<figure>" + svg + "</figure>\n";
    h += "</div>\n";
    h += kScript;
    h += "</body>\n</html>\n";
    return h;
}

std::string unit_page(const LotView& lot, const UnitView& u, const std::vector<PagePicture>& pictures)
{
    std::string h = page_head(u.name + ": " + verdict_name(u));
    h += "<p><a href=\"../../index.html\">\u2190 lot report</a></p>\n";
    h += "<h1>" + html_escaped(u.name) + "</h1>\n";
    h += format("<p class=\"counts\"><span class=\"%s\">%s</span> ", verdict_name(u), verdict_name(u)) +
         html_escaped(u.file) + ", " + html_escaped(u.maker) + "</p>\n";
    if (u.verdict.status != UnitStatus::Pass)
        h += "<p class=\"fail-text\">" + html_escaped(failing_text(u)) + "</p>\n";
    h += "<h2>Figures</h2>\n<table>\n<tr><th>figure</th><th>value</th><th>limits</th></tr>\n";
    for (size_t f = 0; f < lot.figures.size(); ++f) {
        bool failed = false;
        for (const FailedLimit& ff : u.verdict.failed)
            failed = failed || ff.figure == lot.figures[f].name;
        h += std::string("<tr") + (failed ? " class=\"fail\"" : "") + "><td>" + html_escaped(lot.figures[f].name) +
             "</td><td class=\"n\">" + figure_text(f < u.figures.size() ? u.figures[f] : NAN) + "</td><td>" +
             html_escaped(limit_text(lot.figures[f])) + "</td></tr>\n";
    }
    h += "</table>\n";
    h += format("<h2>Warnings (%zu)</h2>\n", u.warnings.size());
    if (!u.warnings.empty()) {
        h += "<ul>\n";
        for (const std::string& w : u.warnings)
            h += "<li>" + html_escaped(w) + "</li>\n";
        h += "</ul>\n";
    }
    h += format("<h2>Plug-in log (%zu lines)</h2>\n<pre>", u.log.size());
    for (const std::string& line : u.log)
        h += html_escaped(line) + "\n";
    h += "</pre>\n<h2>Pictures</h2>\n<div class=\"pictures\">\n";
    for (const PagePicture& p : pictures)
        h += format("<p><img src=\"%s\" width=\"%d\" height=\"%d\" alt=\"%s\"></p>\n",
                    html_escaped(url_path(p.src)).c_str(), p.width, p.height, html_escaped(p.alt).c_str());
    h += "</div>\n</body>\n</html>\n";
    return h;
}


} // namespace zandrel_inspect
