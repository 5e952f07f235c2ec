// SPDX-License-Identifier: Apache-2.0
// The plots on their own: PNGs that decode to the drawing's size and
// colours, SVGs whose labels are text, round ticks, the colour scales, and
// the same bytes from every thread.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "picture_decode.h"
#include "plot/axes.h"
#include "plot/bar_chart.h"
#include "plot/canvas.h"
#include "plot/colour_scale.h"
#include "plot/heatmap.h"
#include "plot/histogram.h"
#include "plot/line_plot.h"
#include "plot/png_encode.h"
#include "plot/scatter.h"
#include "plot/series_colours.h"
#include "worker_pool.h"

namespace {

using namespace zandrel_plot;

// Builds sample plots in memory, encodes them as PNG or SVG and checks what can be read back,
// without any stored reference picture. A view struct is filled, a drawing function turns it into
// a `Drawing`, `encoded` makes the bytes, and `decode_png_bytes` or `parse_svg` gives back pixels
// or label texts. Ticks, number labels, colour scales and histogram bins are tested directly,
// through tables of cases. The tests of bars and failing units count pixels of a known colour. The
// last two tests run worker threads and check that neither the pictures nor the order of results
// depends on them.
HeatmapView mesh_view(int columns, int rows, int panels)
{
    HeatmapView view;
    view.title = "Unit mesh";
    view.subtitle = "gain = value / 4095";
    view.value_label = "gain (1 = 4095)";
    for (int p = 0; p < panels; ++p) {
        HeatmapPanel panel{"ch" + std::to_string(p), columns, rows, {}};
        // The values repeat every 97 cells and run from 1.00 to 1.96. Both meshes used here, 13 x
        // 10 = 130 and 17 x 13 = 221 cells, are large enough to hold the full range, and all
        // panels get the same values.
        for (int i = 0; i < columns * rows; ++i)
            panel.values.push_back(1.0f + 0.01f * static_cast<float>(i % 97));
        view.panels.push_back(panel);
    }
    return view;
}

// Shared step from a drawing to its bytes. It returns a value, so it can't use ASSERT_TRUE, which
// needs a void function: after a failure the test goes on with whatever is in `bytes`, and the
// caller's own check of `ok` has to stop it.
std::string encoded(const Drawing& drawing, PictureFormat format)
{
    std::string bytes, error;
    EXPECT_TRUE(encode_drawing(drawing, format, bytes, error)) << error;
    return bytes;
}

TEST(PlotPng, HeatmapDecodesToItsSizeWithCellsPerNode)
{
    static const struct {
        const char* name;
        int columns, rows, panels;
    } kCases[] = {
        {"unit mesh, 4 channels of 17 x 13", 17, 13, 4},
        {"mode mesh, 4 channels of 13 x 10", 13, 10, 4},
        {"one panel", 13, 10, 1},
        {"three panels: the fourth place stays empty", 17, 13, 3},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const Drawing drawing = heatmap_drawing(mesh_view(c.columns, c.rows, c.panels));
        const DecodedPng png = decode_png_bytes(encoded(drawing, PictureFormat::Png));
        ASSERT_TRUE(png.ok) << png.error;
        EXPECT_EQ(png.width, drawing.width);
        EXPECT_EQ(png.height, drawing.height);
        // Several panels stand two across, and `down` rounds up: 3 panels give (3 + 1) / 2 = 2
        // rows with one place empty, 1 panel gives 1 row.
        const int across = c.panels > 1 ? 2 : 1, down = (c.panels + 1) / 2;
        // Lower bounds only, because titles, indices and the colour bar take further room. The
        // cell size follows from the column count and serves for the height too, so cells are
        // square.
        EXPECT_GE(png.width, across * c.columns * heatmap_cell_size(c.columns));
        EXPECT_GE(png.height, down * c.rows * heatmap_cell_size(c.columns));
        std::set<uint32_t> colours;
        // Packs each pixel into one number, so that the set counts distinct colours.
        for (size_t i = 0; i + 2 < png.rgb.size(); i += 3)
            colours.insert(png.rgb[i] << 16 | png.rgb[i + 1] << 8 | png.rgb[i + 2]);
        // The mesh holds 97 distinct values. A picture with blank cells, or with one colour for
        // all of them, would stay far below 50 colours.
        EXPECT_GT(colours.size(), 50u);
    }
}

TEST(PlotPng, PixelsKeepTheirChannelsInOrder)
{
    // cairo keeps a pixel as 0x00RRGGBB in a native word; a swapped byte
    // order turns red cells blue.
    static const struct {
        const char* name;
        uint8_t r, g, b;
    } kCases[] = {{"red", 255, 0, 0}, {"green", 0, 255, 0}, {"blue", 0, 0, 255}, {"mixed", 12, 130, 250}};
    // A PNG filter stores bytes as differences from neighbouring ones, so each kind is a separate
    // way to mix up channels. Up and Paeth also look at the row above, which is why the surface
    // has more than one row.
    for (int filter : {PNG_FILTER_NONE, PNG_FILTER_SUB, PNG_FILTER_UP, PNG_FILTER_PAETH}) {
        SCOPED_TRACE(filter);
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 4, 3);
        cairo_t* cr = cairo_create(surface);
        for (int x = 0; x < 4; ++x) {
            cairo_set_source_rgb(cr, kCases[x].r / 255.0, kCases[x].g / 255.0, kCases[x].b / 255.0);
            // Each colour fills one column, on whole pixel edges, so no antialiasing blends
            // neighbours and the decoded values can be compared exactly.
            cairo_rectangle(cr, x, 0, 1, 3);
            cairo_fill(cr);
        }
        // Drops only the context; the surface has its own reference and stays valid until it is
        // destroyed after encoding.
        cairo_destroy(cr);
        std::string bytes, error;
        ASSERT_TRUE(encode_png(surface, {filter, 1, 0}, bytes, error)) << error;
        cairo_surface_destroy(surface);
        const DecodedPng png = decode_png_bytes(bytes);
        ASSERT_TRUE(png.ok) << png.error;
        ASSERT_EQ(png.width, 4);
        ASSERT_EQ(png.height, 3);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x) {
                SCOPED_TRACE(kCases[x].name);
                // Rows are packed without padding, 4 pixels of 3 bytes: x = 2, y = 1 starts at
                // byte (1 * 4 + 2) * 3 = 18.
                const uint8_t* p = &png.rgb[(static_cast<size_t>(y) * 4 + x) * 3];
                EXPECT_EQ(p[0], kCases[x].r);
                EXPECT_EQ(p[1], kCases[x].g);
                EXPECT_EQ(p[2], kCases[x].b);
            }
    }
}

TEST(PlotPng, RefusesSurfacesThatAreNotRgb)
{
    // A8 has a single alpha byte per pixel, so reading it as 32-bit RGB pixels would run past the
    // end of each row.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 4, 4);
    std::string bytes, error;
    EXPECT_FALSE(encode_png(surface, default_png_settings(), bytes, error));
    EXPECT_EQ(error, "the picture surface is not 24-bit RGB");
    cairo_surface_destroy(surface);
    // A width of 0 is enough for refusal, even with a height of 10. `error` is reused, so the
    // check below also shows that the new message replaces the old one.
    EXPECT_FALSE(encode_drawing(Drawing{0, 10, [](Canvas&) {}}, PictureFormat::Png, bytes, error));
    EXPECT_EQ(error, "the picture has no size");
}

TEST(PlotSvg, LabelsAreTextAndTheSizeIsThePng)
{
    HeatmapView view = mesh_view(13, 10, 4);
    view.title = "Ratio <golden & unit>"; // must be escaped
    // One cell that is not finite brings in both the "nan" cell label and the "not finite" legend
    // entry looked for below.
    view.panels[0].values[5] = NAN;
    const Drawing drawing = heatmap_drawing(view);
    const ParsedSvg svg = parse_svg(encoded(drawing, PictureFormat::Svg));
    ASSERT_TRUE(svg.ok) << svg.error;
    EXPECT_EQ(svg.width, std::to_string(drawing.width) + "px");
    EXPECT_EQ(svg.height, std::to_string(drawing.height) + "px");
    EXPECT_EQ(svg.glyph_symbols, 0) << "labels drawn as outlines";
    // The set drops duplicates, so a count of 1 below means that the label occurs at least once,
    // not exactly once: "1.00" stands in several panels.
    const std::set<std::string> texts(svg.texts.begin(), svg.texts.end());
    // The parser has undone the escaping, so the title is compared in its raw form. "1.96" is the
    // highest mesh value and "12" the last index of 13 columns.
    for (const char* label : {"Ratio <golden & unit>", "gain = value / 4095", "gain (1 = 4095)", "ch0", "ch3", "nan",
                              "not finite (inf or nan)", "1.00", "1.96", "12"})
        EXPECT_EQ(texts.count(label), 1u) << label;
    // Every cell carries its value, plus titles, indices and the bar's values.
    EXPECT_GT(svg.texts.size(), 4u * 130u);
}

// A unit's file name may hold any bytes; cairo takes UTF-8 only. A title
// with a stray byte is drawn with '?' for it, and every picture the thread
// draws after it keeps its labels (the measuring context once stayed in
// error, and they all lost their text).
TEST(PlotPng, TitleWithBytesThatAreNotUtf8LeavesTheNextPicturesTheirLabels)
{
    const Drawing plain = heatmap_drawing(mesh_view(17, 13, 4));
    const std::string before = encoded(plain, PictureFormat::Png);
    HeatmapView named = mesh_view(17, 13, 4);
    // The byte 0xFF never occurs in UTF-8. The escape character 0x1B after it is valid UTF-8, so
    // only the first of the two is to be replaced.
    named.subtitle = "bad\xFFname\x1B[2J.bin";
    const std::string with_stray_byte = encoded(heatmap_drawing(named), PictureFormat::Png);
    named.subtitle = "bad?name\x1B[2J.bin";
    // Equal bytes show that the stray byte is drawn just as a typed '?' would be, with the rest of
    // the subtitle intact.
    EXPECT_EQ(with_stray_byte, encoded(heatmap_drawing(named), PictureFormat::Png));
    EXPECT_EQ(encoded(plain, PictureFormat::Png), before);
    // Without the 0x1B this time: XML 1.0 does not allow that character, so an SVG holding it
    // could not be parsed.
    named.subtitle = "bad\xFFname.bin";
    const ParsedSvg svg = parse_svg(encoded(heatmap_drawing(named), PictureFormat::Svg));
    ASSERT_TRUE(svg.ok) << svg.error;
    // Counts in the list itself, not in a set, so the subtitle must appear exactly once.
    EXPECT_EQ(std::count(svg.texts.begin(), svg.texts.end(), "bad?name.bin"), 1);
}

TEST(PlotAxes, TicksAreRoundAndCoverTheRange)
{
    // `target` is a guide, not a limit: 0 to 1 with target 5 gets six ticks. Ticks are multiples
    // of the step inside the range, so -3 to 7 with step 2 starts at -2 and ends at 6. An empty or
    // reversed range yields its low value alone.
    static const struct {
        const char* name;
        double low, high;
        int target;
        std::vector<double> ticks;
    } kCases[] = {
        {"unit interval", 0.0, 1.0, 5, {0.0, 0.2, 0.4, 0.6, 0.8, 1.0}},
        {"ratios near 1", 0.97, 1.04, 4, {0.98, 1.0, 1.02, 1.04}},
        {"across zero", -3.0, 7.0, 5, {-2.0, 0.0, 2.0, 4.0, 6.0}},
        {"gains", 0.999, 2.876, 4, {1.0, 1.5, 2.0, 2.5}},
        {"empty range", 2.0, 2.0, 5, {2.0}},
        {"reversed range", 3.0, 1.0, 5, {3.0}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::vector<double> ticks = nice_ticks(c.low, c.high, c.target);
        // Has to stop the case on a mismatch, since the loop below indexes both lists by the same
        // `i`.
        ASSERT_EQ(ticks.size(), c.ticks.size());
        for (size_t i = 0; i < ticks.size(); ++i)
            EXPECT_DOUBLE_EQ(ticks[i], c.ticks[i]) << i;
    }
}

TEST(PlotAxes, NumberLabels)
{
    // The value -0.0001 rounds to zero at two decimals and must lose its sign, where plain printf
    // formatting would give "-0.00". Values that are not finite have fixed texts, whatever the
    // decimals.
    static const struct {
        const char* name;
        double value;
        int decimals;
        const char* text;
    } kCases[] = {
        {"rounds half away", 1.0049, 2, "1.00"},
        {"negative zero reads as zero", -0.0001, 2, "0.00"},
        {"negative", -0.25, 2, "-0.25"},
        {"tick decimals", 0.30000000000000004, 1, "0.3"},
        {"nan", NAN, 2, "nan"},
        {"inf", INFINITY, 2, "inf"},
        {"-inf", -INFINITY, 2, "-inf"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(number_label(c.value, c.decimals), c.text);
    }
    // The decimals are the fewest that tell the ticks exactly: steps of 0.02 need two, steps of 5
    // none.
    EXPECT_EQ(tick_decimals({0.98, 1.0, 1.02}), 2);
    EXPECT_EQ(tick_decimals({0.0, 5.0, 10.0}), 0);
}

TEST(PlotColours, ScalesClampAndMarkWhatIsNotFinite)
{
    // Positions run from 0 at the low end to 1 at the high end: 2 on the scale 1 to 3 is (2 - 1) /
    // (3 - 1) = 0.5, while 9 would give 4 and is clamped to 1.
    const ColourScale sequential{1.0f, 3.0f, false};
    const ColourScale diverging{0.9f, 1.1f, true};
    static const struct {
        const char* name;
        float value;
        double position;
    } kCases[] = {{"low end", 1.0f, 0.0}, {"middle", 2.0f, 0.5}, {"high end", 3.0f, 1.0},
                  {"below: clamped", -5.0f, 0.0}, {"above: clamped", 9.0f, 1.0}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(sequential.position(c.value), c.position);
    }
    // Brightness rises along the sequential scale.
    auto brightness = [](Colour c) { return 0.299 * c.r + 0.587 * c.g + 0.114 * c.b; };
    EXPECT_LT(brightness(sequential.colour(1.0f)), brightness(sequential.colour(2.0f)));
    EXPECT_LT(brightness(sequential.colour(2.0f)), brightness(sequential.colour(3.0f)));
    // The centre of a diverging scale is its grey, blue below, red above.
    const Colour centre = diverging.colour(1.0f), below = diverging.colour(0.9f), above = diverging.colour(1.1f);
    // The value 1.0 is midway between 0.9 and 1.1 only up to float rounding, hence a tolerance
    // instead of equality.
    EXPECT_NEAR(centre.r, centre.b, 1e-9);
    EXPECT_GT(below.b, below.r);
    EXPECT_GT(above.r, above.b);
    // Infinities are not clamped to the ends as large finite values are; like NaN they get the
    // colour kept for values that are not finite.
    for (float v : {NAN, INFINITY, -INFINITY}) {
        const Colour c = sequential.colour(v);
        EXPECT_EQ(c.r, kNotFinite.r);
        EXPECT_EQ(c.g, kNotFinite.g);
    }
    // Low and high are equal, so the plain formula would divide zero by zero; the middle of the
    // scale is the agreed answer.
    const ColourScale flat{2.0f, 2.0f, false};
    EXPECT_DOUBLE_EQ(flat.position(2.0f), 0.5);
}

TEST(PlotHistogram, BinsSpanTheValuesAndTheLimits)
{
    // In `bin`, 0 and up is a bin's index, -1 a value that is not finite, -2 one far below the
    // range and -3 one far above. With 1.0 to 2.0 in 4 bins of 0.25, the value 1.5 falls in bin 2,
    // and 2.0 would give 4 but belongs to the last bin, 3. In the case with the limit 0.5, bins
    // are 0.8 / 3 = 0.267 wide, so 1.0 lands in bin 1 and 1.05 in bin 2.
    static const struct {
        const char* name;
        std::vector<double> values;
        std::optional<double> low, high;
        int bins;
        double range_low, range_high;
        std::vector<int> bin;
    } kCases[] = {
        {"values alone; the highest in the last bin", {1.0, 1.5, 2.0}, {}, {}, 4, 1.0, 2.0, {0, 2, 3}},
        {"a limit beyond the values widens the range", {1.0, 2.0}, {}, 3.0, 2, 1.0, 3.0, {0, 1}},
        {"a low limit too", {1.0, 2.0}, 0.0, {}, 4, 0.0, 2.0, {2, 3}},
        {"not finite: no bin", {1.0, NAN, INFINITY, 2.0}, {}, {}, 2, 1.0, 2.0, {0, -1, -1, 1}},
        {"one value: a range around it", {2.0}, {}, {}, 2, 1.98, 2.02, {1}},
        {"nothing finite: the unit range", {NAN}, {}, {}, 2, 0.0, 1.0, {-1}},
        // One erased unit among good ones must not stretch the range.
        {"far beyond the bulk: the end bin above", {1.0, 1.05, 1.25, 1.3, 1048832.0}, {}, {}, 3, 1.0, 1.3, {0, 0, 2, 2, -3}},
        {"and below", {-500.0, 1.0, 1.05, 1.25, 1.3}, {}, {}, 3, 1.0, 1.3, {-2, 0, 0, 2, 2}},
        {"a limit keeps its place in the range", {-500.0, 1.0, 1.05, 1.25, 1.3}, 0.5, {}, 3, 0.5, 1.3, {-2, 1, 2, 2, 2}},
        {"all alike but one", {2.0, 2.0, 2.0, 2.0, 7.0}, {}, {}, 2, 1.98, 2.02, {1, 1, 1, 1, -3}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        HistogramView view;
        view.values = c.values;
        view.low = c.low;
        view.high = c.high;
        view.bins = c.bins;
        double low = 0, high = 0;
        // This call also sets `low` and `high`, so it has to come before the two range checks.
        EXPECT_EQ(histogram_bins(view, low, high), c.bin);
        EXPECT_DOUBLE_EQ(low, c.range_low);
        EXPECT_DOUBLE_EQ(high, c.range_high);
    }
}

// Pixels of the red that marks failing units and limits.
size_t red_pixels(const DecodedPng& png)
{
    // cairo rounds 0.1 x 255 down, to 25: one step either way counts.
    auto near = [](uint8_t value, double fraction) { return std::fabs(value - fraction * 255) <= 1.0; };
    size_t n = 0;
    // Each matching pixel adds 1, and all three channels must be close, so that other colours with
    // a strong red part are not counted.
    for (size_t i = 0; i + 2 < png.rgb.size(); i += 3)
        n += near(png.rgb[i], kFailRed.r) && near(png.rgb[i + 1], kFailRed.g) && near(png.rgb[i + 2], kFailRed.b);
    return n;
}

TEST(PlotLot, FailingUnitsAndLimitsAreMarkedInRed)
{
    static const struct {
        const char* name;
        std::vector<bool> failing;
        std::optional<double> high;
        bool red;
    } kCases[] = {
        {"all pass, no limit", {false, false, false}, {}, false},
        {"a limit", {false, false, false}, 1.1, true},
        {"a failing unit", {false, true, false}, {}, true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        HistogramView h;
        h.title = "wb_ratio1";
        h.x_title = "wb_ratio1 (ratio)";
        // The value 1.2 lies beyond the limit of 1.1 but is not flagged in that case. Without
        // limit or flag it must not turn red, as the first case checks.
        h.values = {0.98, 1.02, 1.2};
        h.failing = c.failing;
        h.high = c.high;
        const DecodedPng hist = decode_png_bytes(encoded(histogram_drawing(h), PictureFormat::Png));
        ASSERT_TRUE(hist.ok) << hist.error;
        EXPECT_EQ(red_pixels(hist) > 0, c.red);

        ScatterView s;
        s.x_title = "wb1 (unit / golden)";
        s.y_title = "wb3 (unit / golden)";
        s.groups = {{"QORIN", {1.0, 1.01, 0.99}, {1.0, 0.98, 1.02}, c.failing}};
        const DecodedPng scatter = decode_png_bytes(encoded(scatter_drawing(s), PictureFormat::Png));
        ASSERT_TRUE(scatter.ok) << scatter.error;
        // The legend's "failing" cross is always there: more red with a failing unit.
        const bool any_failing = c.failing[1];
        // The baseline differs from `s` in nothing but the flags, so extra red can only come from
        // the failing unit's mark.
        ScatterView passing = s;
        passing.groups[0].failing = {false, false, false};
        const DecodedPng base = decode_png_bytes(encoded(scatter_drawing(passing), PictureFormat::Png));
        EXPECT_EQ(red_pixels(scatter) > red_pixels(base), any_failing);
    }
}

// Pixels of one colour in each row of the picture.
std::vector<int> colour_per_row(const DecodedPng& png, Colour colour)
{
    std::vector<int> rows(static_cast<size_t>(png.height), 0);
    for (int y = 0; y < png.height; ++y)
        for (int x = 0; x < png.width; ++x) {
            const uint8_t* p = &png.rgb[3 * (static_cast<size_t>(y) * png.width + x)];
            // Colour channels run from 0 to 1 and pixels from 0 to 255. The margin of under 2
            // steps absorbs rounding but leaves out most blended edge pixels.
            rows[static_cast<size_t>(y)] += std::abs(p[0] - colour.r * 255) < 2 && std::abs(p[1] - colour.g * 255) < 2 &&
                                            std::abs(p[2] - colour.b * 255) < 2;
        }
    return rows;
}

TEST(PlotBars, LengthsFollowTheShareClampedToTheScale)
{
    static const struct {
        const char* name;
        std::vector<double> percents;
        std::vector<double> lengths; // of the 100 % length
    } kCases[] = {
        {"0, half, all", {0, 50, 100}, {0, 0.5, 1}},
        {"beyond the scale clamped, NaN no bar", {150, -20, NAN}, {1, 0, 0}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        BarChartView view;
        for (size_t i = 0; i < c.percents.size(); ++i)
            view.bars.push_back({"group " + std::to_string(i), c.percents[i], ""});
        const DecodedPng png = decode_png_bytes(encoded(bar_chart_drawing(view), PictureFormat::Png));
        ASSERT_TRUE(png.ok) << png.error;
        // Each bar is a band of rows of the series colour; its widest row is its length.
        std::vector<int> lengths;
        int band = 0;
        for (int n : colour_per_row(png, series_colour(0))) {
            // A band ends at the first row without the colour, and only then is its length stored.
            // The bars therefore need a gap between them and below the last one.
            if (n > 0)
                band = std::max(band, n);
            else if (band > 0) {
                lengths.push_back(band);
                band = 0;
            }
        }
        const int full = 440; // the 0 .. 100 % span in pixels
        std::vector<int> expected;
        // Bars of length 0 paint no rows and leave no band, so they are left out here too: 0, 50
        // and 100 % expect 220 and 440 pixels, and 150, -20 and NaN just 440.
        for (double l : c.lengths)
            if (l > 0)
                expected.push_back(static_cast<int>(std::lround(l * full)));
        ASSERT_EQ(lengths.size(), expected.size());
        // Allows two pixels for the bar's ends, where antialiasing may change the colour.
        for (size_t i = 0; i < lengths.size(); ++i)
            EXPECT_NEAR(lengths[i], expected[i], 2);
    }
    // A label cut to its column stays whole characters: no broken UTF-8 in
    // the SVG's text, which an XML reader refuses.
    BarChartView view;
    std::string accents;
    // Each accented letter takes two bytes, 160 in all, so a cut at an odd byte count would split
    // a letter.
    for (int i = 0; i < 80; ++i)
        accents += "\xc3\xa9";
    view.bars = {{accents, 10, ""}};
    const ParsedSvg svg = parse_svg(encoded(bar_chart_drawing(view), PictureFormat::Svg));
    ASSERT_TRUE(svg.ok) << svg.error;
    // rfind with position 0 tests for a prefix, which finds the label even if something is
    // appended where it was cut.
    const auto label = std::find_if(svg.texts.begin(), svg.texts.end(),
                                    [](const std::string& t) { return t.rfind("\xc3\xa9", 0) == 0; });
    ASSERT_NE(label, svg.texts.end());
    // The label must be shorter than the input; otherwise nothing was cut and the check of whole
    // characters would prove nothing.
    EXPECT_LT(label->size(), accents.size());
}

TEST(PlotSvg, EveryPlotLabelsItsAxesInText)
{
    LinePlotView lines;
    lines.title = "Falloff profiles";
    lines.y_title = "gain (1 = 4095)";
    // The second series ends in NaN, so the plot has to cope with a gap in the data and still show
    // its labels.
    lines.panels = {{"Centre row", "position along the row", {{"ch0 unit", 0, false, {-1, 0, 1}, {2.0, 1.0, 2.1}},
                                                              {"ch0 golden", 0, true, {-1, 0, 1}, {1.9, 1.0, NAN}}}}};
    HistogramView hist;
    hist.title = "ratio ch0 min";
    hist.x_title = "ratio ch0 min (golden / unit)";
    hist.values = {0.9, 1.0};
    // The value 0.9 is under this limit, yet the expected label says "0 failing": units count as
    // failing by their flags, which are not set here, not by the limits.
    hist.low = 0.95;
    ScatterView scatter;
    scatter.title = "White balance";
    scatter.x_title = "wb1 (unit / golden)";
    scatter.y_title = "wb3 (unit / golden)";
    // The first group has no flags at all, which must work like a group without failing units. The
    // expected labels give each group's name and its number of points.
    scatter.groups = {{"QORIN", {1.0}, {1.0}, {}}, {"VELTA", {1.1}, {0.9}, {true}}};
    BarChartView bars;
    bars.title = "Yield by station";
    bars.x_title = "units that pass (%)";
    // The share is followed by the note, as in "50.0 % (1/2)". For NaN the number becomes a dash
    // and the note is empty, which leaves "- " with its trailing space.
    bars.bars = {{"S1", 50, "(1/2)"}, {"S2", NAN, ""}};
    static const struct {
        const char* name;
        Drawing drawing;
        std::vector<const char*> labels;
    } kCases[] = {
        {"profiles", line_plot_drawing(lines),
         {"Falloff profiles", "gain (1 = 4095)", "position along the row", "ch0 unit", "ch0 golden", "1.5", "0.0"}},
        {"histogram", histogram_drawing(hist),
         {"ratio ch0 min", "ratio ch0 min (golden / unit)", "units", "low 0.950", "2 units, 0 failing"}},
        {"scatter", scatter_drawing(scatter),
         {"White balance", "wb1 (unit / golden)", "wb3 (unit / golden)", "QORIN (1)", "VELTA (1)", "failing"}},
        {"bars", bar_chart_drawing(bars), {"Yield by station", "units that pass (%)", "S1", "50.0 % (1/2)", "- ", "100"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const ParsedSvg svg = parse_svg(encoded(c.drawing, PictureFormat::Svg));
        ASSERT_TRUE(svg.ok) << svg.error;
        EXPECT_EQ(svg.width, std::to_string(c.drawing.width) + "px");
        const std::set<std::string> texts(svg.texts.begin(), svg.texts.end());
        for (const char* label : c.labels)
            EXPECT_EQ(texts.count(label), 1u) << label;
        // The same `Drawing` is encoded a second time, so drawing must not use up or change what
        // it holds.
        const DecodedPng png = decode_png_bytes(encoded(c.drawing, PictureFormat::Png));
        ASSERT_TRUE(png.ok) << png.error;
        EXPECT_EQ(png.width, c.drawing.width);
        EXPECT_EQ(png.height, c.drawing.height);
    }
}

TEST(PlotThreads, EveryThreadDrawsTheSameBytes)
{
    // Each thread has its own fonts and label masks: a shared cache or a
    // face used by two threads at once would show as different pixels.
    const Drawing drawing = heatmap_drawing(mesh_view(17, 13, 4));
    const std::string alone = encoded(drawing, PictureFormat::Png);
    // Sized in advance so that each index writes only its own element; the threads need no lock,
    // and no string moves while another is written.
    std::vector<std::string> results(12);
    zandrel_inspect::parallel_for(results.size(), 4, [&](size_t i) {
        std::string error;
        // The result is not checked inside the worker: a failed encoding shows up below as bytes
        // that differ from the reference.
        encode_drawing(drawing, i % 2 ? PictureFormat::Svg : PictureFormat::Png, results[i], error);
    });
    // cairo numbers its SVG surfaces across the process ("surface7").
    auto numbered = [](std::string svg) {
        // Removes the digits after each "surface", so "surface7" and "surface12" both become
        // "surface". `at` moves past the 7 letters before erasing, so the search goes forward and
        // ends.
        for (size_t at = 0; (at = svg.find("surface", at)) != std::string::npos;) {
            at += 7;
            size_t end = at;
            while (end < svg.size() && svg[end] >= '0' && svg[end] <= '9')
                ++end;
            svg.erase(at, end - at);
        }
        return svg;
    };
    const std::string svg = numbered(encoded(drawing, PictureFormat::Svg));
    for (size_t i = 0; i < results.size(); ++i) {
        SCOPED_TRACE(i);
        // Odd indices hold SVGs, compared without their surface numbers; even ones hold PNGs,
        // which must match byte for byte.
        EXPECT_TRUE(i % 2 ? numbered(results[i]) == svg : results[i] == alone);
    }
}

} // namespace

TEST(PlotThreads, BatchesShareTheirThreadsAndKeepTheOrder)
{
    // Every index produced once, on at most the threads asked for, and the
    // same worker threads for every batch; the results consumed in order on
    // the caller's thread.
    const std::thread::id caller = std::this_thread::get_id();
    // Guards `producers`, which several threads fill. `consumed` needs no lock, because its
    // callback runs on the caller's thread, as checked there.
    std::mutex mutex;
    std::set<std::thread::id> producers;
    std::vector<size_t> consumed;
    zandrel_inspect::parallel_batches<size_t>(
        101, 3,
        [&](size_t i) {
            std::lock_guard<std::mutex> lock(mutex);
            producers.insert(std::this_thread::get_id());
            // The square ties each result to its index, so a result handed over with the wrong
            // index is noticed.
            return i * i;
        },
        [&](size_t i, size_t square) {
            EXPECT_EQ(std::this_thread::get_id(), caller);
            EXPECT_EQ(square, i * i);
            consumed.push_back(i);
        });
    ASSERT_EQ(consumed.size(), 101u);
    // Together with the size check, this shows that no index is missing, repeated or out of order.
    for (size_t i = 0; i < consumed.size(); ++i)
        EXPECT_EQ(consumed[i], i);
    // An upper bound, since a quick thread may take the work of another. Threads started afresh
    // for each batch could add further ids.
    EXPECT_LE(producers.size(), 3u);
}
