// SPDX-License-Identifier: Apache-2.0
// What the lot keeps and writes a unit at a time: the JSON document in
// pieces, the ratio spread of the passing units, the heatmap tables of a
// unit's page, each against what the whole would give, and the store of the
// lot's units against the views it was given.
#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "plot/heatmap.h"
#include "report/html_heatmap.h"
#include "report/json_report.h"
#include "report/lot_pictures.h"
#include "report/lot_table.h"

namespace {

using nlohmann::ordered_json;
using namespace zandrel_inspect;

// Two figures the lot shows (one in the table, one with a limit) around
// one it does not.
std::vector<LotFigure> three_figures()
{
    return {{"wb_ratio1", "ratio", {}, {}, true}, {"af_word6", "", {}, {}, false}, {"unit_min_ch0", "", 0.5, {}, false}};
}

UnitView kept_unit(size_t i, size_t name_bytes)
{
    UnitView u;
    u.name = "u" + std::to_string(i) + std::string(name_bytes, 'n');
    u.file = "lot/" + u.name;
    u.page = i % 3 == 0 ? "units/000/" + u.name + ".html" : "";
    u.verdict.status = i % 5 == 1 ? UnitStatus::Fail : i % 7 == 2 ? UnitStatus::Error : UnitStatus::Pass;
    if (u.verdict.status == UnitStatus::Fail)
        u.verdict.failed = {{"wb_ratio1", 0.5, 0.9, INFINITY, "wb_ratio1 low"}, {"unit_min_ch0", 0.1, 0.5, INFINITY, "min low"}};
    if (u.verdict.status == UnitStatus::Error)
        u.verdict.error = "cannot read " + u.file;
    u.maker = u.verdict.status == UnitStatus::Error ? "" : i % 2 ? "QORIN" : "VELTA";
    u.figures = {1.0 + static_cast<double>(i), 7.0, i % 4 == 0 ? NAN : -static_cast<double>(i)};
    return u;
}

void expect_kept(const LotUnit& got, const UnitView& given, bool texts)
{
    EXPECT_EQ(got.status, given.verdict.status);
    EXPECT_EQ(got.maker, given.maker);
    EXPECT_EQ(got.file, texts ? given.file : "");
    EXPECT_EQ(got.name, texts ? given.name : "");
    EXPECT_EQ(got.page, texts ? given.page : "");
    EXPECT_EQ(got.why, texts ? failing_text(given.verdict) : "");
    EXPECT_EQ(got.figure(0), given.figures[0]);
    EXPECT_TRUE(std::isnan(got.figure(1)) || got.figure(1) == given.figures[1]);
    EXPECT_EQ(std::isnan(got.figure(2)), std::isnan(given.figures[2]));
    if (!std::isnan(given.figures[2])) {
        EXPECT_EQ(got.figure(2), given.figures[2]);
    }
}

// Texts of many units fill several blocks, and one text is larger than a
// block: every unit reads back its own, whether the lot's size was known.
TEST(LotUnits, EveryUnitReadsBackItsOwnAcrossBlocks)
{
    static const struct {
        const char* name;
        size_t units, name_bytes, reserved;
        bool texts;
    } kCases[] = {
        {"short names, size known", 3000, 20, 3000, true},
        {"long names, size unknown", 400, 700, 0, true},
        {"a name larger than a block", 3, 70000, 3, true},
        {"pictures alone: no texts", 500, 20, 500, false},
    };
    const std::vector<LotFigure> figures = three_figures();
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        LotUnits units;
        units.keep_texts(c.texts);
        units.reserve(c.reserved);
        for (size_t i = 0; i < c.units; ++i)
            units.add(figures, kept_unit(i, c.name_bytes));
        ASSERT_EQ(units.size(), c.units);
        for (size_t i = 0; i < c.units; ++i) {
            SCOPED_TRACE(i);
            expect_kept(units[i], kept_unit(i, c.name_bytes), c.texts);
        }
    }
}

// The figures read from the process lot's table are the units' own; where
// a row is not the unit's (a unit the table did not take, or other values)
// the store keeps its own copy and no unit shows another's figures. The
// table may set rows aside while the lot runs (the process lot's go to a
// temporary file) and have them back before the units are read.
TEST(LotUnits, FiguresReadFromASharedTableAreTheUnitsOwn)
{
    constexpr size_t kNone = ~size_t{0};
    static const struct {
        const char* name;
        size_t wrong_row;  // a row of other values, or kNone
        size_t missing_at; // the table takes no unit from here on, or kNone
        size_t set_aside;  // the table keeps this many rows at most while the lot runs, or kNone
    } kCases[] = {
        {"every row the unit's", kNone, kNone, kNone},
        {"a row of other values", 40, kNone, kNone},
        {"the first row already other", 0, kNone, kNone},
        {"the table stops taking units", kNone, 70, kNone},
        {"rows set aside as the lot runs", kNone, kNone, 16},
        {"rows set aside, then a row of other values", 40, kNone, 16},
    };
    const std::vector<LotFigure> figures = three_figures();
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        std::vector<double> table, aside;
        size_t first_row = 0;
        table.reserve(100 * figures.size());
        LotUnits units;
        units.read_figures_from(table, figures.size(), &first_row);
        for (size_t i = 0; i < 100; ++i) {
            const UnitView u = kept_unit(i, 10);
            if (c.set_aside != kNone && table.size() == c.set_aside * figures.size()) {
                aside.insert(aside.end(), table.begin(), table.end());
                table.clear();
                first_row += c.set_aside;
            }
            if (i < c.missing_at)
                for (double v : u.figures)
                    table.push_back(i == c.wrong_row ? v + 0.5 : v);
            units.add(figures, u);
        }
        table.insert(table.begin(), aside.begin(), aside.end());
        first_row = 0;
        for (size_t i = 0; i < 100; ++i) {
            SCOPED_TRACE(i);
            expect_kept(units[i], kept_unit(i, 10), true);
        }
    }
}

TEST(JsonDocument, WrittenUnitByUnitItIsTheWholeDocumentsText)
{
    const ordered_json unit_a = {{"file", "a.bin"}, {"verdict", "pass"}, {"failed_limits", ordered_json::array()},
                                 {"pictures", ordered_json::array({{{"view", "ratio"}, {"width", 3}}})}};
    const ordered_json unit_b = {{"file", "b\xff.bin"}, {"verdict", "error"}, {"error", "too short"}};
    const ordered_json summary = {{"units", 2}, {"makers", {{"QORIN", 1}}}, {"stats", ordered_json::object()}};
    const ordered_json pictures = ordered_json::array({{{"view", "lot_wb_scatter"}, {"file", "png/x.png"}}});
    static const struct {
        const char* name;
        std::vector<ordered_json> units;
        bool summary, pictures;
    } kCases[] = {
        {"no unit", {}, false, false},
        {"one unit", {unit_a}, false, false},
        {"two units, a name that is not UTF-8, summary and pictures", {unit_a, unit_b}, true, true},
        {"summary without pictures", {unit_b, unit_a}, true, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        ordered_json whole;
        whole["tool"] = "zandrel-inspect";
        whole["plugin"] = "/lib/p\"lug.so";
        const LimitsInForce limits{"built-in default limits", "0a1b"};
        whole["limits"] = json_limits(limits);
        std::string streamed = json_document_begin("/lib/p\"lug.so", limits);
        whole["units"] = ordered_json::array();
        for (size_t i = 0; i < c.units.size(); ++i) {
            whole["units"].push_back(c.units[i]);
            streamed += json_document_unit(c.units[i], i == 0);
        }
        if (c.summary)
            whole["summary"] = summary;
        if (c.pictures)
            whole["lot_pictures"] = pictures;
        streamed += json_document_end(!c.units.empty(), c.summary ? summary : ordered_json(),
                                      c.pictures ? pictures : ordered_json());
        EXPECT_EQ(streamed, whole.dump(1, ' ', false, ordered_json::error_handler_t::replace) + "\n");
    }
}

TEST(RatioSpread, LargestMinusSmallestOfTheUnitsAdded)
{
    ModePlanes a, b, c;
    for (int ch = 0; ch < kChannels; ++ch) {
        a[ch].fill(1.0f);
        b[ch].fill(1.25f);
        c[ch].fill(NAN);
    }
    a[2][7] = INFINITY; // not finite: left out
    b[3][0] = 0.5f;
    RatioSpread spread;
    EXPECT_TRUE(std::isnan(spread.spread()[0][0])); // no unit yet
    for (const ModePlanes* planes : {&a, &b, &c})
        spread.add(*planes);
    EXPECT_EQ(spread.units(), 3u);
    const ModePlanes s = spread.spread();
    EXPECT_FLOAT_EQ(s[0][0], 0.25f);
    EXPECT_FLOAT_EQ(s[2][7], 0.0f); // b alone
    EXPECT_FLOAT_EQ(s[3][0], 0.5f);
}

TEST(HtmlHeatmap, CellsTakeTheirStepOfTheScale)
{
    zandrel_plot::HeatmapView view;
    view.title = "ratio <1>";
    view.value_label = "ratio";
    view.decimals = 2;
    view.panels = {{"ch0", 3, 1, {0.0f, 0.5f, 1.0f}}, {"ch1", 3, 1, {0.25f, NAN, 0.75f}}};
    const zandrel_plot::ColourScale scale = zandrel_plot::heatmap_scale(view);
    static const struct {
        float value;
        int step;
    } kSteps[] = {{0.0f, 0}, {0.5f, kHeatmapSteps / 2}, {1.0f, kHeatmapSteps - 1}, {-3.0f, 0}, {9.0f, kHeatmapSteps - 1},
                  {NAN, -1}, {INFINITY, -1}};
    for (const auto& c : kSteps) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(heatmap_step(scale, c.value), c.step);
    }
    const std::string html = heatmap_html(view, "h1-");
    EXPECT_NE(html.find("<td class=\"h1-0\">0.00</td>"), std::string::npos);
    EXPECT_NE(html.find("<td class=\"h1-" + std::to_string(kHeatmapSteps - 1) + "\">1.00</td>"), std::string::npos);
    EXPECT_NE(html.find("<td class=\"h1-n\">"), std::string::npos);
    EXPECT_NE(html.find(".h1-n{background:#616161"), std::string::npos); // the PNG's grey for not finite
    EXPECT_NE(html.find("ratio &lt;1&gt;"), std::string::npos);
    // A style for each step used and no other.
    size_t styles = 0;
    for (size_t at = 0; (at = html.find("{background:", at)) != std::string::npos; ++at)
        ++styles;
    EXPECT_EQ(styles, 6u);
}

} // namespace
