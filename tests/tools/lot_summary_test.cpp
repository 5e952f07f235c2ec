// SPDX-License-Identifier: Apache-2.0
// The lot outliers of the summary on a lot whose spread is known exactly:
// every figure of the ordinary units is the median or one MAD either side
// of it, in powers of two so that the summary's single-precision store
// keeps them exact, and a few units carry a figure planted a known number
// of MADs out. What is listed, in which order, with which MAD count, and
// how the text, JSON and CSV show it.
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "report/summary.h"
#include "unit/figures.h"
#include "unit/limits.h"

namespace {

using namespace zandrel_inspect;

constexpr double kMad = 1.0 / 128;

// The median of figure k: 0.5 for the white balance, 1 for the shading.
double median_of_figure(int k)
{
    return k < 6 ? 0.5 : 1.0;
}

// The summary's figures at the median plus `step` MADs, `planted_figure`
// at `planted_mads` MADs, in the places of the figure table; the others
// are no figure.
UnitVerdict verdict_with(int step, int planted_figure, double planted_mads)
{
    UnitVerdict v;
    v.status = UnitStatus::Pass;
    for (const Figure& f : figure_table())
        v.figures.emplace_back(f.name, NAN);
    for (size_t k = 0; k < summary_figures().size(); ++k) {
        const int figure = static_cast<int>(k);
        const double mads = figure == planted_figure ? planted_mads : step;
        v.figures[static_cast<size_t>(summary_figures()[k])].second = median_of_figure(figure) + kMad * mads;
    }
    return v;
}

struct Planted {
    const char* file;
    int figure; // index among the summary's figures
    double mads;
};

// In input order; of the summary's figures 0 is wb_ratio1, 10 ratio_min_ch0,
// 17 ratio_max_ch3.
const Planted kPlanted[] = {
    {"mild.bin", 0, 6.0},          // within the default k: not listed
    {"red-high.bin", 0, 10.0},     // listed second
    {"shading-low.bin", 10, -20.0}, // farthest out: first
    {"blue-edge.bin", 17, 7.0},    // just beyond the default k: third
};

// 30 ordinary units, a third each at median - MAD, median, median + MAD
// (so the median and the MAD stay exactly so with the planted units in),
// then the planted units, all of one maker.
class LotOutliers : public ::testing::Test {
protected:
    void SetUp() override
    {
        size_t index = 0;
        for (int i = 0; i < 30; ++i)
            summary.add(index++, "unit" + std::to_string(i) + ".bin", MODULE_QORIN, verdict_with(i % 3 - 1, -1, 0));
        for (const Planted& p : kPlanted)
            summary.add(index++, p.file, MODULE_QORIN, verdict_with(0, p.figure, p.mads));
        summary.finish(Limits().mad_k);
    }
    LotSummary summary;
};

TEST_F(LotOutliers, RankedByTheFarthestFigureWithTheirMadCount)
{
    ASSERT_TRUE(summary.complete());
    static const struct {
        size_t rank;
        const char* file;
        const char* figure;
        double mads;
    } kExpected[] = {
        {1, "shading-low.bin", "ratio_min_ch0", -20.0},
        {2, "red-high.bin", "wb_ratio1", 10.0},
        {3, "blue-edge.bin", "ratio_max_ch3", 7.0},
    };
    ASSERT_EQ(summary.outliers().size(), std::size(kExpected));
    EXPECT_EQ(summary.outlier_units(), 3u);
    for (size_t i = 0; i < std::size(kExpected); ++i) {
        SCOPED_TRACE(kExpected[i].file);
        const Outlier& o = summary.outliers()[i];
        EXPECT_EQ(o.rank, kExpected[i].rank);
        EXPECT_EQ(o.file, kExpected[i].file);
        EXPECT_EQ(summary_figure_name(o.figure), kExpected[i].figure);
        EXPECT_EQ(o.mads, kExpected[i].mads);
        EXPECT_EQ(o.mad, kMad);
        EXPECT_EQ(o.kind, "MODULE_QORIN");
    }
}

TEST_F(LotOutliers, TextNamesTheUnitsFarthestFirst)
{
    const std::string text = text_summary(summary, LimitsInForce{});
    const size_t first = text.find("    1. shading-low.bin: ratio_min_ch0 0.8438 (-20.0 MADs)\n");
    const size_t second = text.find("    2. red-high.bin: wb_ratio1 0.5781 (+10.0 MADs)\n");
    const size_t third = text.find("    3. blue-edge.bin: ratio_max_ch3 1.0547 (+7.0 MADs)\n");
    EXPECT_NE(first, std::string::npos) << text;
    EXPECT_LT(first, second);
    EXPECT_LT(second, third);
    EXPECT_NE(third, std::string::npos);
    EXPECT_EQ(text.find("mild.bin"), std::string::npos);
    EXPECT_NE(text.find("more than 6.67 MADs (4.5 sigma) from the median of the units of the same maker: 3 units"),
              std::string::npos)
        << text;
}

TEST_F(LotOutliers, CsvAndJsonCarryRankAndMadCount)
{
    EXPECT_EQ(outliers_csv(summary),
              "rank,file,kind,figure,value,median,mad,mads\n"
              "1,shading-low.bin,MODULE_QORIN,ratio_min_ch0,0.84375,1,0.0078125,-20\n"
              "2,red-high.bin,MODULE_QORIN,wb_ratio1,0.578125,0.5,0.0078125,10\n"
              "3,blue-edge.bin,MODULE_QORIN,ratio_max_ch3,1.0546875,1,0.0078125,7\n");
    const nlohmann::ordered_json j = json_summary(summary);
    ASSERT_EQ(j["outliers"].size(), 3u);
    EXPECT_EQ(j["outliers"][0]["rank"], 1);
    EXPECT_EQ(j["outliers"][0]["mads"], -20.0);
    EXPECT_EQ(j["outliers"][2]["file"], "blue-edge.bin");
}

// A unit with several outlying figures is one rank, its figures together
// in the order of the figures; a lot bigger than the text shows is counted.
TEST(LotOutliersText, UnitsBeyondTheTextAreCountedAndTheirFiguresKeptTogether)
{
    LotSummary summary;
    size_t index = 0;
    for (int i = 0; i < 300; ++i)
        summary.add(index++, "unit" + std::to_string(i) + ".bin", MODULE_VELTA, verdict_with(i % 3 - 1, -1, 0));
    // 25 units out by 8 .. 32 MADs in wb_ratio3, the last also in wb_ratio1.
    for (int i = 0; i < 25; ++i) {
        UnitVerdict v = verdict_with(0, 2, 8.0 + i);
        if (i == 24)
            v.figures[static_cast<size_t>(summary_figures()[0])].second = 0.5 - 9 * kMad;
        summary.add(index++, "far" + std::to_string(i) + ".bin", MODULE_VELTA, v);
    }
    summary.finish(Limits().mad_k);
    EXPECT_EQ(summary.outlier_units(), 25u);
    ASSERT_GE(summary.outliers().size(), 2u);
    EXPECT_EQ(summary.outliers()[0].file, "far24.bin");
    EXPECT_EQ(summary_figure_name(summary.outliers()[0].figure), "wb_ratio1");
    EXPECT_EQ(summary.outliers()[1].file, "far24.bin");
    EXPECT_EQ(summary.outliers()[1].rank, 1u);
    const std::string text = text_summary(summary, LimitsInForce{});
    EXPECT_NE(text.find("    1. far24.bin: wb_ratio1 0.4297 (-9.0 MADs), wb_ratio3 0.7500 (+32.0 MADs)\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("    20. far5.bin: "), std::string::npos);
    EXPECT_EQ(text.find("far4.bin"), std::string::npos);
    EXPECT_NE(text.find("    ... and 5 more units (--outliers FILE lists every one)\n"), std::string::npos);
}

// A lot within its spread: the rule, no unit, and a CSV of the header alone.
TEST(LotOutliersText, CleanLotSaysNone)
{
    LotSummary summary;
    for (int i = 0; i < 30; ++i)
        summary.add(static_cast<size_t>(i), "unit" + std::to_string(i) + ".bin", MODULE_QORIN,
                    verdict_with(i % 3 - 1, -1, 0));
    summary.finish(Limits().mad_k);
    EXPECT_EQ(summary.outlier_units(), 0u);
    EXPECT_NE(text_summary(summary, LimitsInForce{}).find("  outliers: none, no figure more than 6.67 MADs (4.5 sigma) from the "
                                         "median of the units of the same maker\n"),
              std::string::npos);
    EXPECT_EQ(outliers_csv(summary), "rank,file,kind,figure,value,median,mad,mads\n");
}

} // namespace
