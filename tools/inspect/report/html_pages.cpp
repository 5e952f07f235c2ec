// SPDX-License-Identifier: Apache-2.0
#include "report/html_pages.h"

#include <cmath>
#include <functional>

#include <nlohmann/json.hpp>

#include "report/html_text.h"
#include "text/text_format.h"

namespace zandrel_inspect {

namespace {

// Builds the index and the unit pages of the report as HTML with style and script inline.
// write_index_page counts the verdicts, writes the problems and the lot's pictures, then embeds
// one JSON array per unit; in the browser the script reads these arrays and draws, filters and
// sorts the table from them. The layout made by unit_row, the table's head and the column numbers
// in the script must therefore change together. index_page collects the same output in one string,
// and unit_page writes the separate page of a single unit.
constexpr int kFigureDecimals = 4;
// A threshold, not a maximum: the size is tested after a row is added, and the first part also
// carries everything that stands before the rows, pictures included.
constexpr size_t kIndexPart = 256 * 1024;

// The whole style of both kinds of page; no file is fetched for it.
const char kStyle[] = R"(<style>
body{font-family:"DejaVu Sans",Verdana,sans-serif;margin:1.5em;color:#141414;font-size:14px}
h1{font-size:1.5em}h2{font-size:1.2em;margin-top:1.6em}
.counts span{display:inline-block;padding:.3em .8em;margin-right:.5em;border-radius:4px;font-weight:bold}
.counts .pass,td.v-pass{background:#dcefdc}.counts .fail,td.v-fail{background:#f6d2d2}.counts .error,td.v-error{background:#e6e6e6}
tr.fail td:first-child{border-left:4px solid #cc1a1a}tr.error td:first-child{border-left:4px solid #777}
table{border-collapse:collapse;margin:.8em 0}th,td{border:1px solid #ccc;padding:.25em .5em;text-align:left}
td.n{text-align:right;font-variant-numeric:tabular-nums}#units td:nth-child(3){min-width:20em}#units td:first-child,.problems td:first-child{white-space:nowrap}th{background:#f2f2f2;cursor:pointer;user-select:none}
th[aria-sort=ascending]::after{content:" \25B2"}th[aria-sort=descending]::after{content:" \25BC"}
button{margin-right:.3em;padding:.25em .8em}button.on{font-weight:bold;background:#cfe0f5}
.plots{display:flex;flex-wrap:wrap;gap:1em}.plots svg,.pictures img{max-width:100%;height:auto;border:1px solid #ddd}
figure>svg{max-width:100%;height:auto}.wide{overflow:auto;max-height:85vh}.wide thead th{position:sticky;top:0}#place{margin-right:.3em}
pre{background:#f6f6f6;padding:.6em;overflow-x:auto}.fail-text{color:#cc1a1a}
.heatmap{margin:1em 0}.heatmap figcaption{margin-bottom:.4em}
.hm{display:inline-table;border-collapse:collapse;font-size:9px;margin:0 1em .8em 0;vertical-align:top}
.hm caption{font-weight:bold;font-size:13px;text-align:left}
.hm td{width:3.4em;height:3.4em;padding:0;border:0;text-align:center}
.hm th{background:none;border:0;color:#666;font-weight:normal;cursor:auto;padding:0 .3em}
.scale span{display:inline-block;padding:.2em .6em}
</style>
)";

// The table of units, drawn from the rows in #unit-data: a row is
// [shown name, page link or "", verdict, failing figures, maker, figure
// texts...]. Sorting (numbers by value, not finite last either way; text
// by code point, which stays fast for 10^5 names) and filtering work on
// the rows' positions; only the rows on screen become elements.
const char kScript[] = R"(<script>
(function () {
  var data = JSON.parse(document.getElementById('unit-data').textContent);
  var table = document.getElementById('units'), body = table.tBodies[0], heads = table.tHead.rows[0].cells;
  var search = document.getElementById('search'), shown = document.getElementById('shown');
  var buttons = document.querySelectorAll('button[data-filter]');
  var prev = document.getElementById('prev'), next = document.getElementById('next'), place = document.getElementById('place');
  var perScreen = parseInt(table.dataset.rows, 10), verdict = 'all', first = 0, texts = null, numbers = {};
  var order = data.map(function (u, i) { return i; }), view = order;
  function field(column) { return column === 0 ? 0 : column + 1; }
  function textOf(r) {
    if (!texts) texts = new Array(data.length);
    if (texts[r] === undefined) texts[r] = data[r].filter(function (v, i) { return i !== 1; }).join(' ').toLowerCase();
    return texts[r];
  }
  function cell(tr, className, text) {
    var td = document.createElement('td');
    if (className) td.className = className;
    td.textContent = text;
    tr.appendChild(td);
    return td;
  }
  function render() {
    var rows = document.createDocumentFragment(), last = Math.min(view.length, first + perScreen);
    for (var k = first; k < last; k++) {
      var u = data[view[k]], tr = document.createElement('tr');
      tr.className = u[2];
      tr.dataset.verdict = u[2];
      var name = cell(tr, '', u[1] ? '' : u[0]);
      if (u[1]) {
        var a = document.createElement('a');
        a.href = u[1];
        a.textContent = u[0];
        name.appendChild(a);
      }
      cell(tr, 'v-' + u[2], u[2]);
      cell(tr, '', u[3]);
      cell(tr, '', u[4]);
      for (var f = 5; f < u.length; f++) cell(tr, 'n', u[f]).dataset.v = u[f];
      rows.appendChild(tr);
    }
    body.replaceChildren(rows);
    shown.textContent = view.length + ' of ' + data.length + ' units shown';
    place.textContent = view.length > perScreen ? 'rows ' + (first + 1) + '\u2013' + last + ' of ' + view.length : '';
    prev.hidden = next.hidden = view.length <= perScreen;
    prev.disabled = first === 0;
    next.disabled = last >= view.length;
  }
  function apply() {
    var q = search.value.toLowerCase();
    view = verdict === 'all' && !q ? order : order.filter(function (r) {
      return (verdict === 'all' || data[r][2] === verdict) && (!q || textOf(r).indexOf(q) >= 0);
    });
    first = 0;
    render();
  }
  function valuesOf(f) {
    if (!numbers[f]) {
      var v = new Float64Array(data.length);
      for (var r = 0; r < data.length; r++) v[r] = parseFloat(data[r][f]);
      numbers[f] = v;
    }
    return numbers[f];
  }
  Array.prototype.forEach.call(buttons, function (b) {
    b.addEventListener('click', function () {
      verdict = b.dataset.filter;
      Array.prototype.forEach.call(buttons, function (o) { o.classList.toggle('on', o === b); });
      apply();
    });
  });
  search.addEventListener('input', apply);
  prev.addEventListener('click', function () { first = Math.max(0, first - perScreen); render(); });
  next.addEventListener('click', function () { first += perScreen; render(); });
  Array.prototype.forEach.call(heads, function (th, i) {
    th.addEventListener('click', function () {
      var dir = th.getAttribute('aria-sort') === 'ascending' ? -1 : 1, f = field(i);
      Array.prototype.forEach.call(heads, function (o) { o.removeAttribute('aria-sort'); });
      th.setAttribute('aria-sort', dir > 0 ? 'ascending' : 'descending');
      if (th.dataset.type === 'number') {
        var v = valuesOf(f);
        order.sort(function (a, b) {
          var p = v[a], q = v[b], pf = isFinite(p), qf = isFinite(q);
          if (!pf || !qf) return pf ? -1 : qf ? 1 : 0;
          return (p - q) * dir;
        });
      } else {
        order.sort(function (a, b) {
          var x = data[a][f], y = data[b][f];
          return (x < y ? -1 : x > y ? 1 : 0) * dir;
        });
      }
      apply();
    });
  });
  apply();
})();
</script>
)";


// A figure that is not a number is no figure (an autofocus word the
// plug-in did not write, a ratio of two zeros): a dash, as the CSV leaves
// the field empty. Infinities are shown.
std::string figure_text(double v)
{
    // The script's parseFloat turns the dash back into NaN, which is what puts such rows last in
    // either sort direction.
    return std::isnan(v) ? "\u2014" : number_text(v, kFigureDecimals);
}

// The tests ask whether a limit is given, not what it is, so a limit of 0 is still shown. Both
// limits must be tested first, or a range would show only its lower end.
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

// Keeps the order of the units, one entry each, so that a list derived from it can be read with
// the unit's own index.
std::vector<std::string> files_of(const LotView& lot)
{
    std::vector<std::string> files;
    files.reserve(lot.units.size());
    for (size_t i = 0; i < lot.units.size(); ++i)
        files.emplace_back(lot.units[i].file);
    return files;
}

std::string linked_name(const LotUnit& u, const std::string& shown)
{
    if (u.page.empty())
        return html_escaped(shown);
    // The path is encoded for a URL first and then escaped for the attribute; the visible name
    // needs only the escaping.
    return "<a href=\"" + html_escaped(url_path(std::string(u.page))) + "\">" + html_escaped(shown) + "</a>";
}

// A unit's row of the table: shown name, link, verdict, failing figures,
// maker, then the key figures as the page shows them.
nlohmann::ordered_json unit_row(const LotView& lot, const LotUnit& u, const std::string& shown)
{
    // The script reads these places by number: 1 is the link, 2 the verdict, and figures start at
    // 5. Nothing is HTML-escaped here, because the script sets the texts through textContent and
    // the link through href, where an entity would appear literally.
    nlohmann::ordered_json row = nlohmann::ordered_json::array(
        {shown, u.page.empty() ? std::string() : url_path(std::string(u.page)), unit_status_name(u.status),
         std::string(u.why), std::string(u.maker)});
    // The same figures in the same order as the head of the table. The script maps column 0 to
    // place 0 and any later column c to c + 1, so the first figure, column 4, is read from place
    // 5.
    for (size_t f = 0; f < lot.figures.size(); ++f)
        if (lot.figures[f].in_table)
            row.push_back(figure_text(u.figure(f)));
    return row;
}

// JSON inside <script>: a name holding "</script>" must not end the
// element, and bytes that are not UTF-8 become U+FFFD rather than an error.
std::string script_json(const nlohmann::ordered_json& value)
{
    const std::string text = value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (c == '<')
            out += "\\u003c";
        else
            out += c;
    return out;
}

} // namespace

// Takes the title as plain text and escapes it here. The body is left open, so each caller has to
// write the closing tags. The policy must go on allowing inline style and script: without the
// script the table of units stays empty, and without the style the heatmap cells lose their
// colours.
std::string page_head(const std::string& title)
{
    // Nothing may be fetched: no network, no other origin.
    return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
           "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; img-src 'self'; "
           "style-src 'unsafe-inline'; script-src 'unsafe-inline'\">\n<title>" +
           html_escaped(title) + "</title>\n" + kStyle + "</head>\n<body>\n";
}

const char* verdict_name(const UnitView& unit)
{
    return unit_status_name(unit.verdict.status);
}

bool gets_unit_page(UnitStatus status, size_t index, std::optional<size_t> lot_units)
{
    // A known lot size decides alone, and the index plays no part: in a lot of 10001 units no
    // passing unit gets a page. With the size unknown, index 9999 still gets one and index 10000
    // does not.
    return status != UnitStatus::Pass || (lot_units ? *lot_units : index + 1) <= kAllPagesLimit;
}

std::string unit_page_path(const UnitView& unit, size_t index)
{
    // Units 0 to 99 go to folder 000 and unit 12345 to 123; from unit 100000 on the folder name
    // simply grows to four digits. unit_page links back with "../../", so the depth of two folders
    // must stay.
    return format("units/%03zu/", index / kUnitsPerFolder) + unit.name + ".html";
}

std::string index_page(const LotView& lot, const std::vector<std::string>& lot_pictures, const std::string& title,
                       const std::string& links, const std::string& outliers)
{
    std::string page;
    // Runs the writer with a callback that appends, so both ways of asking give the same text;
    // here the whole page is held in memory.
    write_index_page(lot, lot_pictures, title, links, outliers, [&page](const std::string& part) { page += part; });
    return page;
}

// Calls `write` one or more times in page order, and the parts joined together are the page. A
// part can end between any two rows, so it is not complete markup by itself.
void write_index_page(const LotView& lot, const std::vector<std::string>& lot_pictures, const std::string& title,
                      const std::string& links, const std::string& outliers,
                      const std::function<void(const std::string&)>& write)
{
    // Indexed by the numeric value of UnitStatus, with 0 read as pass, 1 as fail and 2 as error in
    // the text below. A further status would need a slot of its own here.
    size_t count[3] = {0, 0, 0};
    size_t with_page = 0;
    for (size_t i = 0; i < lot.units.size(); ++i) {
        const LotUnit u = lot.units[i];
        ++count[static_cast<int>(u.status)];
        with_page += !u.page.empty();
    }
    // Runs parallel to lot.units: shown[i] names unit i both in the problems table and in the JSON
    // rows.
    const std::vector<std::string> shown = shown_names(files_of(lot));
    std::string h = page_head(title);
    h += "<h1>" + html_escaped(title) + "</h1>\n";
    h += format("<p class=\"counts\"><span class=\"pass\">%zu pass</span><span class=\"fail\">%zu fail</span>"
                "<span class=\"error\">%zu error</span> of %zu units</p>\n",
                count[0], count[1], count[2], lot.units.size());
    // Inserted as markup, unescaped, so any name in it must have been escaped by the caller.
    h += links;
    // More pages than units that do not pass means that some passing units have one too. With 5
    // such units, 5 pages leave the clause about passing units out and 6 bring it in.
    if (with_page < lot.units.size())
        h += format("<p>%zu units have a page: every unit that does not pass%s.</p>\n", with_page,
                    count[0] > 0 && with_page > count[1] + count[2] ? ", and the first passing units" : "");

    // The problems first: what an engineer opens the report for.
    h += "<h2>Problems</h2>\n<div id=\"problems\">\n" + outliers;
    // The outliers block is already in place above, so a lot where every unit passes can still
    // show outliers.
    if (count[1] + count[2] == 0)
        h += "<p>Every unit passes.</p>\n";
    else {
        h += "<table class=\"problems\">\n<thead><tr><th>unit</th><th>verdict</th><th>why</th></tr></thead>\n<tbody>\n";
        size_t listed = 0;
        // Goes in lot order and stops once kProblemsListed units are listed, so it is the first of
        // them that appear, not the worst.
        for (size_t i = 0; i < lot.units.size() && listed < kProblemsListed; ++i) {
            const LotUnit u = lot.units[i];
            if (u.status == UnitStatus::Pass)
                continue;
            ++listed;
            // Serves as text, row class and cell class at once; the style's tr.fail and td.v-fail
            // rules depend on these exact words.
            const char* v = unit_status_name(u.status);
            h += format("<tr class=\"%s\"><td>", v) + linked_name(u, shown[i]) +
                 format("</td><td class=\"v-%s\">%s</td><td>", v, v) + html_escaped(std::string(u.why)) + "</td></tr>\n";
        }
        h += "</tbody>\n</table>\n";
        // With 250 units that do not pass, 200 are listed and the note counts 50 more.
        if (count[1] + count[2] > listed)
            h += format("<p>%zu more: the fail and error buttons of the table below show them all.</p>\n",
                        count[1] + count[2] - listed);
    }
    h += "</div>\n";

    h += "<h2>The lot</h2>\n<div class=\"plots\">\n";
    for (const std::string& picture : lot_pictures)
        h += "<figure>" + picture + "</figure>\n";
    h += "</div>\n";

    h += "<h2>Units</h2>\n";
    // The script compares data-filter with the verdict in each row, so these words must equal what
    // unit_status_name returns; "all" is the one value it handles apart.
    h += format("<p>Show: <button data-filter=\"all\" class=\"on\">all (%zu)</button>"
                "<button data-filter=\"pass\">pass (%zu)</button><button data-filter=\"fail\">fail (%zu)</button>"
                "<button data-filter=\"error\">error (%zu)</button> "
                "<input type=\"search\" id=\"search\" placeholder=\"unit, maker, figure\" aria-label=\"filter\"></p>\n",
                lot.units.size(), count[0], count[1], count[2]);
    // The empty spans and the two buttons are filled, shown or hidden by the script's render,
    // which finds them by id.
    h += "<p><span id=\"shown\"></span> <button id=\"prev\">\u2190 previous</button><span id=\"place\"></span>"
         "<button id=\"next\">next \u2192</button></p>\n";
    // The table scrolls in its own box, sideways too (a column per key
    // figure), its scroll bar and its head in sight.
    h += format("<div class=\"wide\"><table id=\"units\" data-rows=\"%zu\">\n<thead><tr><th>unit</th><th>verdict</th>"
                "<th>failing figures</th><th>maker</th>",
                kRowsPerScreen);
    // data-type makes the script sort the column by value; without it the texts would be compared
    // and "10" would come before "9". Figures outside the table are skipped just as unit_row skips
    // them, which keeps heads and cells aligned.
    for (const LotFigure& f : lot.figures)
        if (f.in_table)
            h += "<th data-type=\"number\" title=\"limits: " + html_escaped(limit_text(f)) + "\">" +
                 html_escaped(f.name) + "</th>";
    // The body stays empty here, and the script puts in the rows of the current screen only.
    h += "</tr></thead>\n<tbody></tbody>\n</table></div>\n";
    h += "<script type=\"application/json\" id=\"unit-data\">[";
    for (size_t i = 0; i < lot.units.size(); ++i) {
        // The comma goes before each row but the first, since JSON allows none after the last.
        if (i > 0)
            h += ",\n";
        h += script_json(unit_row(lot, lot.units[i], shown[i]));
        // The rows of 10^5 units are 20 MB: handed on as they come.
        if (h.size() >= kIndexPart) {
            // `h` is cleared right after the call, so the receiver must use or copy the text
            // before it returns.
            write(h);
            h.clear();
        }
    }
    h += "]</script>\n";
    // Must come after the table, the buttons and the JSON: the script looks them up as soon as it
    // is parsed and would find nothing if it stood earlier.
    h += kScript;
    h += "</body>\n</html>\n";
    // Hands on what is left, and for a small or empty lot this is the only call.
    write(h);
}

// The names and limits of the figures come from the lot, the values from the unit, matched by
// position. All figures are listed, also those that the index table leaves out.
std::string unit_page(const LotView& lot, const UnitView& u, const std::vector<std::string>& pictures)
{
    std::string h = page_head(u.name + ": " + verdict_name(u));
    h += "<p><a href=\"../../index.html\">\u2190 lot report</a></p>\n";
    h += "<h1>" + html_escaped(u.name) + "</h1>\n";
    h += format("<p class=\"counts\"><span class=\"%s\">%s</span> ", verdict_name(u), verdict_name(u)) +
         html_escaped(u.file) + ", " + html_escaped(u.maker) + "</p>\n";
    if (u.verdict.status != UnitStatus::Pass)
        h += "<p class=\"fail-text\">" + html_escaped(failing_text(u.verdict)) + "</p>\n";
    h += "<h2>Figures</h2>\n<table>\n<tr><th>figure</th><th>value</th><th>limits</th></tr>\n";
    for (size_t f = 0; f < lot.figures.size(); ++f) {
        bool failed = false;
        // Failed limits are matched by name, so one figure with several failed limits still marks
        // a single row.
        for (const FailedLimit& ff : u.verdict.failed)
            failed = failed || ff.figure == lot.figures[f].name;
        // A unit with fewer figures than the lot has gets NaN for the rest, shown as a dash,
        // instead of a read past the end.
        h += std::string("<tr") + (failed ? " class=\"fail\"" : "") + "><td>" + html_escaped(lot.figures[f].name) +
             "</td><td class=\"n\">" + figure_text(f < u.figures.size() ? u.figures[f] : NAN) + "</td><td>" +
             html_escaped(limit_text(lot.figures[f])) + "</td></tr>\n";
    }
    h += "</table>\n";
    h += format("<h2>Warnings (%zu)</h2>\n", u.warnings.size());
    // The heading with its count of 0 stays; only the empty list is left out.
    if (!u.warnings.empty()) {
        h += "<ul>\n";
        for (const std::string& w : u.warnings)
            h += "<li>" + html_escaped(w) + "</li>\n";
        h += "</ul>\n";
    }
    h += format("<h2>Plug-in log (%zu lines)</h2>\n<pre>", u.log.size());
    // Each log line is escaped by itself, and the newline added after it is what breaks the lines
    // inside <pre>.
    for (const std::string& line : u.log)
        h += html_escaped(line) + "\n";
    h += "</pre>\n<h2>Pictures</h2>\n<div class=\"pictures\">\n";
    // Ready-made elements, added without escaping.
    for (const std::string& picture : pictures)
        h += picture;
    h += "</div>\n</body>\n</html>\n";
    return h;
}


} // namespace zandrel_inspect
