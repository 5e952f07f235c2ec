// SPDX-License-Identifier: Apache-2.0
// A heatmap as an HTML table for a unit's page in the lot report: every
// node a cell with its value on the colour the PNG heatmap gives it (to
// within 1/64 of the range), panels side by side, the colour scale below.
// A table costs no drawing and no zlib, and some 25 bytes a cell: the four
// heatmaps of a unit come to about 80 kB, against 1 MB of PNG.
#ifndef ZANDREL_INSPECT_REPORT_HTML_HEATMAP_H
#define ZANDREL_INSPECT_REPORT_HTML_HEATMAP_H

#include <string>

#include "plot/heatmap.h"

namespace zandrel_inspect {

// Colour steps of a table's scale.
constexpr int kHeatmapSteps = 64;

// `id` tells the classes of one page's tables apart ("h0").
std::string heatmap_html(const zandrel_plot::HeatmapView& view, const std::string& id);

// The step of value v on the scale: 0 .. kHeatmapSteps - 1, or -1 when
// v is not finite.
int heatmap_step(const zandrel_plot::ColourScale& scale, float v);

} // namespace zandrel_inspect

#endif
