#include "plot/histogram.h"

#include <algorithm>
#include <cmath>

#include "plot/axes.h"
#include "plot/series_colours.h"

namespace zandrel_plot {

namespace {

constexpr int kWidth = 560;
constexpr int kHeight = 330;
constexpr int kMargin = 16;
constexpr int kLeftAxis = 64;
constexpr int kTop = 58;
constexpr int kBottomAxis = 52;

} // namespace

std::vector<int> histogram_bins(const HistogramView& view, double& low, double& high)
{
    low = INFINITY;
    high = -INFINITY;
    for (double v : view.values)
        if (std::isfinite(v)) {
            low = std::min(low, v);
            high = std::max(high, v);
        }
    for (const std::optional<double>& limit : {view.low, view.high})
        if (limit && std::isfinite(*limit)) {
            low = std::min(low, *limit);
            high = std::max(high, *limit);
        }
    widen_range(low, high);
    const int bins = std::max(1, view.bins);
    std::vector<int> bin;
    for (double v : view.values) {
        if (!std::isfinite(v)) {
            bin.push_back(-1);
            continue;
        }
        const int b = static_cast<int>(std::floor((v - low) / (high - low) * bins));
        bin.push_back(std::min(bins - 1, std::max(0, b)));
    }
    return bin;
}

Drawing histogram_drawing(const HistogramView& view)
{
    double low = 0.0, high = 1.0;
    const std::vector<int> bin = histogram_bins(view, low, high);
    const int bins = std::max(1, view.bins);
    std::vector<int> passing(static_cast<size_t>(bins), 0), failing(static_cast<size_t>(bins), 0);
    int not_finite = 0, failed = 0;
    for (size_t i = 0; i < bin.size(); ++i) {
        const bool fails = i < view.failing.size() && view.failing[i];
        failed += fails;
        if (bin[i] < 0) {
            ++not_finite;
            continue;
        }
        (fails ? failing : passing)[static_cast<size_t>(bin[i])]++;
    }
    int tallest = 1;
    for (int b = 0; b < bins; ++b)
        tallest = std::max(tallest, passing[static_cast<size_t>(b)] + failing[static_cast<size_t>(b)]);

    Drawing drawing;
    drawing.width = kWidth;
    drawing.height = kHeight;
    drawing.draw = [view, low, high, bins, passing, failing, not_finite, failed, tallest](Canvas& canvas) {
        canvas.text(kMargin, kMargin + 8, view.title, TextStyle{15.0, Align::Left, kInk, true});
        std::string note = std::to_string(view.values.size()) + " units, " + std::to_string(failed) + " failing";
        if (not_finite > 0)
            note += ", " + std::to_string(not_finite) + " not finite (not drawn)";
        canvas.text(kMargin, kMargin + 28, note, TextStyle{12.0, Align::Left, kGrey});

        // Counts: whole-number ticks only.
        std::vector<double> y_ticks;
        for (double t : nice_ticks(0.0, tallest, 4))
            if (t == std::floor(t))
                y_ticks.push_back(t);
        const double y_top = std::max(static_cast<double>(tallest), y_ticks.back());
        const PlotArea area{kMargin + kLeftAxis, kTop, kWidth - 2.0 * kMargin - kLeftAxis, kHeight - kTop - kBottomAxis * 1.0,
                            low, high, 0.0, y_top};
        draw_axes(canvas, area, AxisLabels{view.x_title, "units", nice_ticks(low, high, 6), y_ticks});
        const double bin_width = (high - low) / bins;
        for (int b = 0; b < bins; ++b) {
            const double x0 = area.px(low + b * bin_width) + 1, x1 = area.px(low + (b + 1) * bin_width) - 1;
            const int p = passing[static_cast<size_t>(b)], f = failing[static_cast<size_t>(b)];
            if (p > 0)
                canvas.fill_rect(x0, area.py(p), x1 - x0, area.py(0) - area.py(p), series_colour(0));
            if (f > 0)
                canvas.fill_rect(x0, area.py(p + f), x1 - x0, area.py(p) - area.py(p + f), kFailRed);
        }
        const int decimals = std::max(2, tick_decimals(nice_ticks(low, high, 6)) + 1);
        for (const auto& [limit, name] : {std::pair{view.low, "low"}, {view.high, "high"}}) {
            if (!limit)
                continue;
            const double x = area.px(*limit);
            canvas.line(x, area.y, x, area.y + area.height, kFailRed, 1.5, true);
            canvas.text(x + (name[0] == 'l' ? 4 : -4), area.y + 10, std::string(name) + " " + number_label(*limit, decimals),
                        TextStyle{11.0, name[0] == 'l' ? Align::Left : Align::Right, kFailRed});
        }
        if (failed > 0) {
            canvas.fill_rect(kWidth - kMargin - 150, kMargin + 22, 12, 12, kFailRed);
            canvas.text(kWidth - kMargin - 132, kMargin + 28, "failing units", TextStyle{12.0, Align::Left, kInk});
        }
    };
    return drawing;
}

} // namespace zandrel_plot
