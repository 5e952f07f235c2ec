// SPDX-License-Identifier: Apache-2.0
#include "plot/bar_chart.h"

#include <algorithm>
#include <cmath>

#include "plot/axes.h"
#include "plot/series_colours.h"

namespace zandrel_plot {

namespace {

constexpr int kMargin = 16;
constexpr int kTop = 58;
constexpr int kBarWidth = 440; // the 0 .. 100 % span
constexpr int kRow = 24;
constexpr int kBarHeight = 16;
constexpr int kBottomAxis = 52;
constexpr int kNoteWidth = 170;
constexpr double kLabelSize = 13.0;

} // namespace

Drawing bar_chart_drawing(const BarChartView& view)
{
    // The label column fits the widest label but starts from 40 px, so a chart with no bars or
    // only short labels keeps some room. With the 12 px gap it is capped at 260: a widest label of
    // 100 px gives 112.
    double label_width = 40;
    for (const Bar& bar : view.bars)
        label_width = std::max(label_width, Canvas::text_width(bar.label, kLabelSize));
    label_width = std::min(label_width + 12, 260.0);
    Drawing drawing;
    drawing.width = static_cast<int>(kMargin + label_width + kBarWidth + kNoteWidth + kMargin);
    // An empty chart still gets one row, so its height is 58 + 24 + 52 + 16 = 150.
    drawing.height = kTop + static_cast<int>(std::max<size_t>(1, view.bars.size())) * kRow + kBottomAxis + kMargin;
    // The view is captured by copy because the drawing runs after this function has returned.
    drawing.draw = [view, label_width](Canvas& canvas) {
        canvas.text(kMargin, kMargin + 10, view.title, TextStyle{17.0, Align::Left, kInk, true});
        canvas.text(kMargin, kMargin + 32, view.subtitle, TextStyle{13.0, Align::Left, kGrey});
        const double rows = static_cast<double>(std::max<size_t>(1, view.bars.size()));
        // The y range only counts rows; the bars take their y from the top margin instead, since
        // py() grows upwards.
        const PlotArea area{kMargin + label_width, kTop, kBarWidth, rows * kRow, 0.0, 100.0, 0.0, rows};
        draw_axes(canvas, area, AxisLabels{view.x_title, "", nice_ticks(0, 100, 5), {}});
        for (size_t i = 0; i < view.bars.size(); ++i) {
            const Bar& bar = view.bars[i];
            // Centres the bar in its row: the third bar (i = 2) starts at 58 + 48 + 4 = 110.
            const double y = kTop + static_cast<double>(i) * kRow + (kRow - kBarHeight) / 2.0;
            // Labels are cut to the column, so that a long one cannot run
            // into the bars.
            std::string label = bar.label;
            while (label.size() > 1 && Canvas::text_width(label, kLabelSize) > label_width - 12) {
                // Whole characters: back to the lead byte of the last one.
                size_t cut = label.size() - 1;
                // UTF-8 continuation bytes have the form 10xxxxxx. For "a" followed by the two
                // bytes C3 A9, cut moves from 2 back to 1 and "a" remains.
                while (cut > 0 && (static_cast<unsigned char>(label[cut]) & 0xC0) == 0x80)
                    --cut;
                label.erase(cut);
            }
            canvas.text(kMargin + label_width - 8, y + kBarHeight / 2.0, label, TextStyle{kLabelSize, Align::Right});
            if (std::isfinite(bar.percent)) {
                // 75 % gives 330 px. Only the bar is clamped; the text beside it keeps the real
                // number.
                const double w = std::clamp(bar.percent, 0.0, 100.0) / 100.0 * kBarWidth;
                canvas.fill_rect(area.px(0), y, w, kBarHeight, series_colour(0));
            }
            const std::string value = std::isfinite(bar.percent) ? number_label(bar.percent, 1) + " %" : "-";
            // Placed from the 100 % edge, not the bar's end, so the values line up in one column.
            canvas.text(area.px(100) + 8, y + kBarHeight / 2.0, value + " " + bar.note,
                        TextStyle{kLabelSize, Align::Left});
        }
        // Drawn after the bars so that the line stays visible across them.
        if (view.reference && std::isfinite(*view.reference))
            canvas.line(area.px(std::clamp(*view.reference, 0.0, 100.0)), area.y, area.px(std::clamp(*view.reference, 0.0, 100.0)),
                        area.y + area.height, kFailRed, 1.5, true);
    };
    return drawing;
}

} // namespace zandrel_plot
