// SPDX-License-Identifier: Apache-2.0
#include "report/html_heatmap.h"

#include <cmath>
#include <vector>

#include "plot/axes.h"
#include "report/html_text.h"
#include "text/text_format.h"

namespace zandrel_inspect {

namespace {

using zandrel_plot::Colour;
using zandrel_plot::ColourScale;

// Turns a heatmap view into one HTML figure: a style block, a table per panel and a strip of scale
// colours. heatmap_html builds the panels first, mapping each value through heatmap_step and
// marking the step in `used`; the style comes after that, so it holds just the classes the cells
// refer to. A cell carries only a short class, the id plus the step or plus "n" when not finite,
// and the colour stands once in the style.
std::string hex(const Colour& c)
{
    // Clamping comes before scaling, so a component outside 0 to 1 cannot grow a third hex digit;
    // 0.5 gives 127.5, rounds to 128 and prints as 80.
    auto byte = [](double v) { return static_cast<int>(std::lround(std::fmin(1.0, std::fmax(0.0, v)) * 255)); };
    return format("#%02x%02x%02x", byte(c.r), byte(c.g), byte(c.b));
}

// The colour at the middle of a step.
Colour step_colour(const ColourScale& scale, int step)
{
    // Step 0 sits at 0.0078 of the range and step 63 at 0.9922, half a step in from either end.
    const double t = (step + 0.5) / kHeatmapSteps;
    return scale.colour(static_cast<float>(scale.low + (scale.high - scale.low) * t));
}

std::string style_of(const std::string& name, const Colour& c)
{
    return "." + name + "{background:" + hex(c) + (zandrel_plot::is_dark(c) ? ";color:#fff" : "") + "}";
}

} // namespace

int heatmap_step(const ColourScale& scale, float v)
{
    // Tested before the cast below, as converting a NaN to int is undefined.
    if (!std::isfinite(v))
        return -1;
    const int step = static_cast<int>(std::floor(scale.position(v) * kHeatmapSteps));
    // The top of the range needs the clamp: position 1 gives step 64, one past the last class.
    return std::min(kHeatmapSteps - 1, std::max(0, step));
}

std::string heatmap_html(const zandrel_plot::HeatmapView& view, const std::string& id)
{
    const ColourScale scale = zandrel_plot::heatmap_scale(view);
    std::vector<bool> used(kHeatmapSteps + 1, false); // the last: not finite
    std::string panels;
    for (const zandrel_plot::HeatmapPanel& panel : view.panels) {
        panels += "<table class=\"hm\"><caption>" + html_escaped(panel.title) + "</caption>\n<tr><th></th>";
        for (int c = 0; c < panel.columns; ++c)
            panels += "<th>" + std::to_string(c) + "</th>";
        panels += "</tr>\n";
        for (int r = 0; r < panel.rows; ++r) {
            panels += "<tr><th>" + std::to_string(r) + "</th>";
            for (int c = 0; c < panel.columns; ++c) {
                const size_t i = static_cast<size_t>(r) * panel.columns + c;
                // A panel with fewer values than rows times columns shows the lacking cells as not
                // finite.
                const float v = i < panel.values.size() ? panel.values[i] : NAN;
                const int step = heatmap_step(scale, v);
                used[step < 0 ? kHeatmapSteps : step] = true;
                panels += "<td class=\"" + id + (step < 0 ? std::string("n") : std::to_string(step)) + "\">" +
                          html_escaped(zandrel_plot::number_label(v, view.decimals)) + "</td>";
            }
            panels += "</tr>\n";
        }
        panels += "</table>\n";
    }
    std::string style = "<style>";
    for (int s = 0; s < kHeatmapSteps; ++s)
        if (used[s])
            style += style_of(id + std::to_string(s), step_colour(scale, s));
    if (used[kHeatmapSteps])
        style += style_of(id + "n", zandrel_plot::kNotFinite);
    style += "</style>\n";

    std::string h = "<figure class=\"heatmap\" id=\"" + id + "\">\n" + style + "<figcaption><b>" +
                    html_escaped(view.title) + "</b><br>" + html_escaped(view.subtitle) + "</figcaption>\n" + panels;
    // The scale: five values from low to high on their colours.
    h += "<p class=\"scale\">" + html_escaped(view.value_label) + ": ";
    constexpr int kTicks = 5;
    for (int t = 0; t < kTicks; ++t) {
        // With low 2 and high 10 the ticks are 2, 4, 6, 8 and 10.
        const float v = scale.low + (scale.high - scale.low) * static_cast<float>(t) / (kTicks - 1);
        const Colour c = scale.colour(v);
        h += "<span style=\"background:" + hex(c) + (zandrel_plot::is_dark(c) ? ";color:#fff" : "") + "\">" +
             html_escaped(zandrel_plot::number_label(v, view.decimals + 1)) + "</span>";
    }
    if (used[kHeatmapSteps])
        h += " <span class=\"" + id + "n\">not finite (inf or nan)</span>";
    h += "</p>\n</figure>\n";
    return h;
}

} // namespace zandrel_inspect
