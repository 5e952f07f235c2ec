// SPDX-License-Identifier: Apache-2.0
// The lot report as a user opens it: in headless Chromium (Debian's, driven
// by playwright-core, html/check_report.js), with no console error and no
// network request, one row per unit, failing units marked, sorting and the
// verdict filter working, pictures that load. Screenshots stay in the build
// folder. Skipped, with the reason, where Node, Chromium or playwright-core
// is missing.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <optional>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "plot/canvas.h"
#include "plot/histogram.h"
#include "report/html_pages.h"
#include "report/html_text.h"
#include "tool_runner.h"

namespace {

using nlohmann::json;
using namespace zandrel_inspect;

bool exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Why the browser cannot run here, or empty.
std::string browser_missing()
{
    if (std::system("command -v node >/dev/null 2>&1") != 0)
        return "node is not installed (Debian's nodejs)";
    if (!exists("/usr/bin/chromium"))
        return "/usr/bin/chromium is not installed (Debian's chromium)";
    if (!exists(std::string(ZANDREL_HTML_CHECK_DIR) + "/node_modules/playwright-core"))
        return "playwright-core is not installed: npm ci in tests/tools/html";
    return "";
}

json open_in_chromium(const std::string& page, const std::string& screenshot, const std::string& sort_column = "",
                      const std::string& search = "")
{
    const std::string command = "cd '" + std::string(ZANDREL_HTML_CHECK_DIR) + "' && node check_report.js '" + page +
                                "' '" + screenshot + "'" + (sort_column.empty() ? "" : " '" + sort_column + "' '" + search + "'");
    std::FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    char buf[4096];
    for (size_t n; pipe != nullptr && (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;)
        out.append(buf, n);
    const int status = pipe != nullptr ? pclose(pipe) : -1;
    EXPECT_EQ(status, 0) << command;
    // An object whatever happened: a run that failed leaves the checks to
    // fail on missing values instead of reading into nothing.
    json result = json::parse(out, nullptr, false);
    if (!result.is_object())
        result = json::object();
    if (result.contains("screenshotError"))
        std::fprintf(stderr, "no screenshot %s: %s\n", screenshot.c_str(),
                     result["screenshotError"].get<std::string>().c_str());
    return result;
}

std::string screenshot_path(const char* name)
{
    return std::string(ZANDREL_SCREENSHOT_DIR) + "/" + name;
}

UnitView unit(const char* name, UnitStatus status, double wb_ratio1, const char* maker)
{
    UnitView u;
    u.file = std::string("lot/") + name;
    u.name = name;
    u.verdict.status = status;
    u.maker = maker;
    u.figures = {wb_ratio1};
    if (status == UnitStatus::Fail)
        u.verdict.failed = {{"wb_ratio1", wb_ratio1, 0.9, INFINITY, "wb_ratio1 " + std::to_string(wb_ratio1) + " below 0.9"}};
    if (status == UnitStatus::Error)
        u.verdict.error = "image is 100 bytes long (raw binary); it must hold at least 4288 bytes";
    return u;
}

// The rows of the index's table, as the page embeds them.
json embedded_rows(const std::string& page)
{
    const size_t begin = page.find("<script type=\"application/json\" id=\"unit-data\">");
    if (begin == std::string::npos)
        return json();
    const size_t start = page.find('>', begin) + 1, end = page.find("</script>", start);
    return json::parse(page.substr(start, end - start));
}

// A lot of every verdict, a unit whose figure is not finite, and a plot.
LotView mixed_lot()
{
    LotView lot;
    lot.figures = {{"wb_ratio1", "ratio", 0.9, {}, true}};
    for (const UnitView& u : {unit("u3.bin", UnitStatus::Pass, 1.02, "QORIN"), unit("u1.bin", UnitStatus::Fail, 0.85, "VELTA"),
                              unit("u5.bin", UnitStatus::Error, NAN, ""), unit("u2.bin", UnitStatus::Pass, 0.97, "QORIN"),
                              unit("u4.bin", UnitStatus::Fail, 0.70, "QORIN")})
        lot.units.add(lot.figures, u);
    return lot;
}

TEST(HtmlReport, TableSortsFiltersAndMarksFailingUnitsInChromium)
{
    const std::string missing = browser_missing();
    if (!missing.empty())
        GTEST_SKIP() << missing;
    TempDir dir;
    zandrel_plot::HistogramView h;
    h.title = "wb_ratio1";
    h.x_title = "wb_ratio1 (ratio)";
    h.values = {1.02, 0.85, 0.97, 0.70};
    h.failing = {false, true, false, true};
    h.low = 0.9;
    std::string svg, error;
    ASSERT_TRUE(zandrel_plot::encode_drawing(zandrel_plot::histogram_drawing(h), zandrel_plot::PictureFormat::Svg, svg,
                                             error));
    const LotView lot = mixed_lot();
    write_text(dir.file("index.html"), index_page(lot, {inline_svg(svg, "p0-"), inline_svg(svg, "p1-")}, "A lot"));

    json r = open_in_chromium(dir.file("index.html"), screenshot_path("lot-report-mixed.png"), "wb_ratio1", "u4");
    EXPECT_EQ(r["consoleErrors"], json::array());
    EXPECT_EQ(r["requests"], json::array());
    ASSERT_EQ(r["rows"].size(), lot.units.size());
    static const struct {
        const char* unit;
        const char* verdict;
        bool marked;
    } kRows[] = {{"u3.bin", "pass", false}, {"u1.bin", "fail", true}, {"u5.bin", "error", true},
                 {"u2.bin", "pass", false}, {"u4.bin", "fail", true}};
    for (size_t i = 0; i < lot.units.size(); ++i) {
        SCOPED_TRACE(kRows[i].unit);
        const json& row = r["rows"][i];
        EXPECT_EQ(row["unit"], kRows[i].unit);
        EXPECT_EQ(row["class"], kRows[i].verdict);
        EXPECT_EQ(row["verdict"], kRows[i].verdict);
        // A coloured bar before the unit's name; none for a pass.
        EXPECT_EQ(row["mark"] != "rgb(204, 204, 204)", kRows[i].marked) << row["mark"];
    }
    EXPECT_EQ(r["rows"][1]["mark"], "rgb(204, 26, 26)");
    // Ascending, then descending; the unit without a value last both times.
    EXPECT_EQ(r["sortedOnce"], json({"u4.bin", "u1.bin", "u2.bin", "u3.bin", "u5.bin"}));
    EXPECT_EQ(r["sortedTwice"], json({"u3.bin", "u2.bin", "u1.bin", "u4.bin", "u5.bin"}));
    EXPECT_EQ(r["filtered"]["pass"], json({"pass", "pass"}));
    EXPECT_EQ(r["filtered"]["fail"], json({"fail", "fail"}));
    EXPECT_EQ(r["filtered"]["error"], json({"error"}));
    EXPECT_EQ(r["filtered"]["all"].size(), 5u);
    EXPECT_EQ(r["searched"], json({"u4.bin"}));
    EXPECT_EQ(r["shownText"], "1 of 5 units shown");
}

TEST(HtmlReport, ToolReportOpensOfflineWithItsPicturesInChromium)
{
    const std::string missing = browser_missing();
    if (!missing.empty())
        GTEST_SKIP() << missing;
    TempDir dir;
    // VELTA's sample has wb_ratio1 0.5783, QORIN's 0.5761: a limit between
    // fails one; a file too short to be an image is an error unit.
    write_text(dir.file("limits.toml"), "[figures.wb_ratio1]\nmax = 0.578\nreason = \"between the samples\"\n");
    write_bytes(dir.file("short.bin"), std::vector<uint8_t>(100, 0));
    const ToolRun run = run_tool({"--html", dir.file("report"), "-j", "2", "--report", "none", "--limits",
                                  dir.file("limits.toml"), sample_path("qorin.bin"), sample_path("velta.bin"),
                                  dir.file("short.bin")});
    EXPECT_EQ(run.status, 1) << run.err; // a unit could not be read

    json index = open_in_chromium(dir.file("report/index.html"), screenshot_path("lot-report.png"), "unit", "velta");
    EXPECT_EQ(index["consoleErrors"], json::array());
    EXPECT_EQ(index["requests"], json::array());
    ASSERT_EQ(index["rows"].size(), 3u);
    static const struct {
        const char* unit;
        const char* verdict;
        const char* mark;
    } kRows[] = {{"qorin.bin", "pass", "rgb(204, 204, 204)"},
                 {"velta.bin", "fail", "rgb(204, 26, 26)"},
                 {"short.bin", "error", "rgb(119, 119, 119)"}};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(kRows[i].unit);
        EXPECT_EQ(index["rows"][i]["unit"], kRows[i].unit);
        EXPECT_EQ(index["rows"][i]["class"], kRows[i].verdict);
        EXPECT_EQ(index["rows"][i]["mark"], kRows[i].mark);
    }
    EXPECT_EQ(index["sortedOnce"], json({"qorin.bin", "short.bin", "velta.bin"}));
    EXPECT_EQ(index["sortedTwice"], json({"velta.bin", "short.bin", "qorin.bin"}));
    EXPECT_EQ(index["filtered"]["fail"], json({"fail"}));
    EXPECT_EQ(index["searched"], json({"velta.bin"}));
    // The table of units scrolls in its own box, not the page.
    EXPECT_LE(index["pageWidth"]["scroll"], index["pageWidth"]["window"]) << index["pageWidth"];

    // The lot's pictures: inline SVG, or PNG files that load.
    EXPECT_GE(index["svgs"].size() + index["images"].size(), 3u);
    for (const json& image : index["images"]) {
        SCOPED_TRACE(image["src"].get<std::string>());
        EXPECT_TRUE(image["loaded"].get<bool>());
    }

    // The unit's page, in its units/NNN folder: four heatmaps of four
    // panels (17 x 13 meshes, 13 x 10 ratio and table) and the profile.
    json page = open_in_chromium(dir.file("report/units/000/velta.bin.html"), screenshot_path("unit-page.png"));
    EXPECT_EQ(page["consoleErrors"], json::array());
    EXPECT_EQ(page["requests"], json::array());
    EXPECT_EQ(page["images"], json::array());
    ASSERT_EQ(page["heatmaps"].size(), 4u);
    static const int kCells[] = {221, 221, 130, 130};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(page["heatmaps"][i]["panels"], json({kCells[i], kCells[i], kCells[i], kCells[i]}));
        EXPECT_NE(page["heatmaps"][i]["firstCell"], "rgba(0, 0, 0, 0)"); // coloured
    }
    ASSERT_EQ(page["svgs"].size(), 1u);
    EXPECT_GT(page["svgs"][0]["width"].get<double>(), 100.0);
    EXPECT_LE(page["pageWidth"]["scroll"], page["pageWidth"]["window"]) << page["pageWidth"];
}

TEST(HtmlPages, UnitsGoInFoldersOfAHundred)
{
    static const struct {
        size_t index;
        const char* path;
    } kCases[] = {{0, "units/000/a b#.bin.html"},  {99, "units/000/a b#.bin.html"},  {100, "units/001/a b#.bin.html"},
                  {999, "units/009/a b#.bin.html"}, {12345, "units/123/a b#.bin.html"}};
    UnitView u;
    u.name = "a b#.bin";
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(unit_page_path(u, c.index), c.path);
    }
}

TEST(HtmlPages, EveryUnitThatDoesNotPassHasAPageAtAnySize)
{
    static const struct {
        const char* name;
        UnitStatus status;
        size_t index;
        std::optional<size_t> units;
        bool page;
    } kCases[] = {
        {"a pass, lot at the limit", UnitStatus::Pass, 0, kAllPagesLimit, true},
        {"a pass, lot one more", UnitStatus::Pass, 0, kAllPagesLimit + 1, false},
        {"a fail, lot of 10^5", UnitStatus::Fail, 99999, 100000, true},
        {"an error, lot of 10^5", UnitStatus::Error, 5, 100000, true},
        {"a pass, size unknown, among the first", UnitStatus::Pass, kAllPagesLimit - 1, {}, true},
        {"a pass, size unknown, after them", UnitStatus::Pass, kAllPagesLimit, {}, false},
        {"a fail, size unknown, after them", UnitStatus::Fail, kAllPagesLimit * 3, {}, true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(gets_unit_page(c.status, c.index, c.units), c.page);
    }
}

// The table's rows are JSON in the page: every unit keeps its row, a link
// where it has a page, and no name can end the script element.
TEST(HtmlPages, IndexEmbedsEveryUnitsRowAndLinksOnlyPages)
{
    LotView lot;
    lot.figures = {{"wb_ratio1", "ratio", {}, {}, true}, {"af_word6", "", {}, {}, false}};
    for (size_t i = 0; i < 250; ++i) {
        UnitView u = unit(("u" + std::to_string(i) + ".bin").c_str(), i % 50 == 1 ? UnitStatus::Fail : UnitStatus::Pass,
                          1.0, "QORIN");
        if (i % 4 == 1)
            u.page = unit_page_path(u, i);
        // A reason may quote anything.
        if (i == 7) {
            u.verdict.status = UnitStatus::Error;
            u.verdict.error = "cannot read </script><b>x";
        }
        lot.units.add(lot.figures, u);
    }
    const std::string page = index_page(lot, {}, "lot");
    const json rows = embedded_rows(page);
    ASSERT_EQ(rows.size(), lot.units.size());
    for (size_t i = 0; i < lot.units.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i][1] != "", i % 4 == 1);
        EXPECT_EQ(rows[i][2], unit_status_name(lot.units[i].status));
        EXPECT_EQ(rows[i].size(), 6u); // the key figure only
    }
    EXPECT_EQ(rows[7][3], "cannot read </script><b>x");
    EXPECT_EQ(rows[1][1], "units/000/u1.bin.html");
    // The failing units are listed among the problems, with their pages.
    const size_t problems = page.find("<div id=\"problems\">");
    ASSERT_NE(problems, std::string::npos);
    EXPECT_NE(page.find("<a href=\"units/000/u1.bin.html\">u1.bin</a>", problems), std::string::npos);
    EXPECT_NE(page.find(">u51.bin</td>", problems), std::string::npos); // no page, no link
    EXPECT_NE(page.find("cannot read &lt;/script&gt;", problems), std::string::npos);
}

TEST(HtmlPages, UnitsAloneInTheLotByNameShowOnlyTheirName)
{
    static const struct {
        const char* name;
        std::vector<std::string> files;
        std::vector<std::string> shown;
    } kCases[] = {
        {"names apart", {"lot/a/u1.bin", "lot/b/u2.bin"}, {"u1.bin", "u2.bin"}},
        {"one name in two folders", {"lot/001/u1.bin", "lot/002/u1.bin", "lot/002/u2.bin"},
         {"001/u1.bin", "002/u1.bin", "u2.bin"}},
        {"folders alike deeper", {"x/a/001/u.bin", "y/a/001/u.bin", "y/b/001/u.bin"},
         {"x/a/001/u.bin", "y/a/001/u.bin", "b/001/u.bin"}},
        {"one without a folder", {"u.bin", "d/u.bin"}, {"u.bin", "d/u.bin"}},
        {"the same path twice: all of it", {"d/u.bin", "d/u.bin"}, {"d/u.bin", "d/u.bin"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shown_names(c.files), c.shown);
    }
}

TEST(HtmlPages, FigureThatIsNoNumberIsADash)
{
    LotView lot;
    lot.figures = {{"wb_ratio1", "ratio", {}, {}, true}, {"af_word6", "", {}, {}, true}};
    UnitView u = unit("u1.bin", UnitStatus::Pass, INFINITY, "QORIN");
    u.figures.push_back(NAN); // a word the plug-in did not write
    lot.units.add(lot.figures, u);
    const std::string page = unit_page(lot, u, {});
    EXPECT_EQ(page.find(">nan<"), std::string::npos);
    EXPECT_NE(page.find(">\u2014<"), std::string::npos);
    EXPECT_NE(page.find(">inf<"), std::string::npos);
    // The index's rows hold the same texts.
    EXPECT_EQ(embedded_rows(index_page(lot, {}, "lot")), json::parse(R"([["u1.bin","","pass","","QORIN","inf","\u2014"]])"));
}

TEST(HtmlText, EscapesAndEncodes)
{
    static const struct {
        const char* name;
        const char* text;
        const char* escaped;
        const char* url;
    } kCases[] = {
        {"plain", "u1.bin", "u1.bin", "u1.bin"},
        {"markup", "<b>&\"'", "&lt;b&gt;&amp;&quot;&#39;", "%3Cb%3E%26%22%27"},
        {"URL specials stay in the name", "a#1?.bin", "a#1?.bin", "a%231%3F.bin"},
        {"spaces and folders", "units/000/a b.html", "units/000/a b.html", "units/000/a%20b.html"},
        {"UTF-8 bytes", "\xc3\xa9", "\xc3\xa9", "%C3%A9"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(html_escaped(c.text), c.escaped);
        EXPECT_EQ(url_path(c.text), c.url);
    }
    // Two pictures on one page keep their ids apart.
    const std::string svg = "<?xml version=\"1.0\"?>\n<svg><clipPath id=\"clip1\"/><g clip-path=\"url(#clip1)\"/>"
                            "<use xlink:href=\"#glyph0\"/></svg>";
    EXPECT_EQ(inline_svg(svg, "p2-"),
              "\n<svg><clipPath id=\"p2-clip1\"/><g clip-path=\"url(#p2-clip1)\"/><use xlink:href=\"#p2-glyph0\"/></svg>");
}

} // namespace
