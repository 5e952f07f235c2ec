// SPDX-License-Identifier: Apache-2.0
// The tool's pictures: one unit's four heatmaps drawn and encoded as PNG on
// one core, the PNG encodings the tool could choose from, and a lot's
// pictures drawn on 1 and 2 threads. bench/pictures_vs_matplotlib.py runs
// this beside the same picture drawn with matplotlib.
#include <benchmark/benchmark.h>
#include <png.h>
#include <zlib.h>

#include <cmath>
#include <string>
#include <vector>

#include "plot/canvas.h"
#include "plot/heatmap.h"
#include "plot/png_encode.h"
#include "worker_pool.h"

namespace {

using namespace zandrel_plot;

// A lens's shading gain: 1 at the centre, rising with the square of the
// distance to about 2.6 in the corners, a little apart per channel.
std::vector<float> falloff_mesh(int columns, int rows, int channel, float scale)
{
    std::vector<float> values;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            const float dx = (c - (columns - 1) / 2.0f) / ((columns - 1) / 2.0f);
            const float dy = (r - (rows - 1) / 2.0f) / ((rows - 1) / 2.0f);
            values.push_back(scale * (1.0f + (0.8f + 0.05f * channel) * (dx * dx + dy * dy)));
        }
    return values;
}

HeatmapView mesh_view(int columns, int rows, bool diverging, float scale)
{
    HeatmapView view;
    view.title = "Unit lens-shading mesh (EEPROM), 17 \u00d7 13 nodes per channel";
    view.subtitle = "unit0001, maker id 0x4F, MODULE_QORIN; gain = value / 4095";
    view.value_label = diverging ? "ratio (golden / unit)" : "gain (1 = 4095)";
    view.decimals = diverging ? 3 : 2;
    view.diverging = diverging;
    for (int c = 0; c < 4; ++c)
        view.panels.push_back({"ch" + std::to_string(c), columns, rows, falloff_mesh(columns, rows, c, scale)});
    if (diverging)
        for (HeatmapPanel& p : view.panels)
            for (float& v : p.values)
                v = 1.0f + (v - 1.8f) * 0.05f;
    return view;
}

// The four views of one unit: unit mesh, golden mesh, ratio, rolloff table.
std::vector<Drawing> unit_views()
{
    return {heatmap_drawing(mesh_view(17, 13, false, 1.0f)), heatmap_drawing(mesh_view(17, 13, false, 1.02f)),
            heatmap_drawing(mesh_view(13, 10, true, 1.0f)), heatmap_drawing(mesh_view(13, 10, false, 0.9f))};
}

// One unit's heatmap (view 0 .. 3: unit mesh, golden mesh, ratio, rolloff
// table) drawn and encoded as a file.
void BM_Heatmap(benchmark::State& state, PictureFormat format)
{
    const std::vector<Drawing> views = unit_views();
    const Drawing& view = views[static_cast<size_t>(state.range(0))];
    std::string bytes, error;
    for (auto _ : state) {
        if (!encode_drawing(view, format, bytes, error))
            state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(bytes.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK_CAPTURE(BM_Heatmap, png, PictureFormat::Png)->DenseRange(0, 3)->ArgName("view")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Heatmap, svg, PictureFormat::Svg)->Arg(0)->ArgName("view")->Unit(benchmark::kMillisecond);

// Drawing alone, without encoding: what cairo costs.
void BM_HeatmapDrawOnly(benchmark::State& state)
{
    const Drawing view = unit_views()[0];
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, view.width, view.height);
    for (auto _ : state) {
        cairo_t* cr = cairo_create(surface);
        Canvas canvas(cr);
        canvas.fill_rect(0, 0, view.width, view.height, kWhite);
        view.draw(canvas);
        cairo_destroy(cr);
        cairo_surface_flush(surface);
    }
    cairo_surface_destroy(surface);
}
BENCHMARK(BM_HeatmapDrawOnly)->Unit(benchmark::kMillisecond);

// Encoding the drawn unit mesh with each candidate: filter, zlib level,
// strategy. The first row is libpng's default (every filter tried per row,
// level 6).
struct Candidate {
    const char* name;
    PngSettings settings;
};
const Candidate kCandidates[] = {
    {"all filters, level 6 (libpng default)", {PNG_ALL_FILTERS, 6, Z_DEFAULT_STRATEGY}},
    {"none, level 1", {PNG_FILTER_NONE, 1, Z_DEFAULT_STRATEGY}},
    {"sub, level 1", {PNG_FILTER_SUB, 1, Z_DEFAULT_STRATEGY}},
    {"up, level 1", {PNG_FILTER_UP, 1, Z_DEFAULT_STRATEGY}},
    {"sub, level 1, rle", {PNG_FILTER_SUB, 1, Z_RLE}},
    {"up, level 1, rle", {PNG_FILTER_UP, 1, Z_RLE}},
    {"none, level 1, rle", {PNG_FILTER_NONE, 1, Z_RLE}},
    {"sub, level 3", {PNG_FILTER_SUB, 3, Z_DEFAULT_STRATEGY}},
    {"paeth, level 1", {PNG_FILTER_PAETH, 1, Z_DEFAULT_STRATEGY}},
};

void BM_PngEncoding(benchmark::State& state)
{
    const Candidate& candidate = kCandidates[state.range(0)];
    state.SetLabel(candidate.name);
    const Drawing view = unit_views()[0];
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, view.width, view.height);
    cairo_t* cr = cairo_create(surface);
    {
        Canvas canvas(cr);
        canvas.fill_rect(0, 0, view.width, view.height, kWhite);
        view.draw(canvas);
    }
    cairo_destroy(cr);
    std::string bytes, error;
    for (auto _ : state) {
        if (!encode_png(surface, candidate.settings, bytes, error))
            state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(bytes.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes.size());
    cairo_surface_destroy(surface);
}
BENCHMARK(BM_PngEncoding)->DenseRange(0, sizeof kCandidates / sizeof kCandidates[0] - 1)->Unit(benchmark::kMillisecond);

// 16 pictures (four units' four views) on 1 and 2 threads, as -j does;
// real time, since the work runs on other threads.
void BM_LotPicturesThreads(benchmark::State& state)
{
    std::vector<Drawing> views;
    for (int unit = 0; unit < 4; ++unit)
        for (const Drawing& d : unit_views())
            views.push_back(d);
    std::vector<std::string> bytes(views.size());
    // One pool for the run, as a lot's batches share theirs.
    zandrel_inspect::WorkerPool pool(static_cast<unsigned>(state.range(0)));
    for (auto _ : state)
        pool.run(views.size(), [&](size_t i) {
            std::string error;
            encode_drawing(views[i], PictureFormat::Png, bytes[i], error);
        });
    state.counters["pictures"] = static_cast<double>(views.size());
}
BENCHMARK(BM_LotPicturesThreads)->Arg(1)->Arg(2)->ArgName("threads")->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
BENCHMARK_MAIN();
