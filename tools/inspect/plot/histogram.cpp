// SPDX-License-Identifier: Apache-2.0
#include "plot/histogram.h"

#include <algorithm>
#include <cmath>
#include <tuple>

#include "plot/axes.h"
#include "plot/series_colours.h"

namespace zandrel_plot {

namespace {

// Sorts one figure per unit into bins and draws them as stacked bars of passing and failing units.
// histogram_bins settles the range from the quartile fences and the limits, then gives each value
// a bin number or a negative marker. histogram_drawing tallies those numbers at once and leaves
// the painting to a closure that holds the counts and the range. The two share the order of the
// values: entry i of the bins belongs to value i and to failing flag i.
constexpr int kWidth = 560;
constexpr int kHeight = 330;
constexpr int kMargin = 16;
constexpr int kLeftAxis = 64;
constexpr int kTop = 58;
constexpr int kBottomAxis = 52;
// Tukey's far-out fences: beyond them a value is not of the lot's bulk.
constexpr double kFences = 3.0;
// Where an end bin stands: its far edge this many bin widths beyond the range.
constexpr double kEndBinGap = 2.0;
constexpr double kEndBinLeast = 6.0;

} // namespace

// low and high are outputs only: whatever they hold on entry is overwritten. The result has one
// entry per value, in the order of the values.
std::vector<int> histogram_bins(const HistogramView& view, double& low, double& high)
{
    // A separate copy, because nth_element reorders it while the view's order must hold for the
    // failing flags. NaN has to stay out, as it has no place in a sorted order.
    std::vector<double> finite;
    for (double v : view.values)
        if (std::isfinite(v))
            finite.push_back(v);
    // Reversed infinities let the first value or limit set both ends. With neither, they reach
    // widen_range as they are.
    low = INFINITY;
    high = -INFINITY;
    if (!finite.empty()) {
        // Quantiles between the two nearest values, as numpy's default.
        auto nth = [&finite](size_t k) {
            // Each call may shuffle the vector again, which does no harm since every call asks for
            // a rank, not for a position left by an earlier one.
            std::nth_element(finite.begin(), finite.begin() + static_cast<std::ptrdiff_t>(k), finite.end());
            return finite[k];
        };
        // For 10, 11, 12, 13, 14 and 100 the lower quartile is at position 1.25, giving 11.25, and
        // the upper at 3.75, giving 13.75. The fences are then 3.75 and 21.25, so 100 is left out
        // and the range is 10 to 14.
        auto at = [&finite, &nth](double fraction) {
            const double position = fraction * static_cast<double>(finite.size() - 1);
            const size_t below = static_cast<size_t>(std::floor(position));
            const double low_value = nth(below);
            // Happens with a single value, which has no neighbour above to interpolate towards.
            if (below + 1 >= finite.size())
                return low_value;
            return low_value + (position - static_cast<double>(below)) * (nth(below + 1) - low_value);
        };
        const double q1 = at(0.25), q3 = at(0.75);
        // When both quartiles are equal the fences close on that one value, and every different
        // value lies outside them.
        const double fence_low = q1 - kFences * (q3 - q1), fence_high = q3 + kFences * (q3 - q1);
        for (double v : finite)
            if (v >= fence_low && v <= fence_high) {
                low = std::min(low, v);
                high = std::max(high, v);
            }
    }
    // Limits stretch the range after the fences have cut it, so a value beyond a fence still lands
    // in an ordinary bin if a limit lies farther out. An infinite limit is skipped, as it would
    // leave no usable bin width.
    for (const std::optional<double>& limit : {view.low, view.high})
        if (limit && std::isfinite(*limit)) {
            low = std::min(low, *limit);
            high = std::max(high, *limit);
        }
    // Has to come before the binning, which divides by high - low. The caller receives the widened
    // ends and draws with them.
    widen_range(low, high);
    const int bins = std::max(1, view.bins);
    std::vector<int> bin;
    bin.reserve(view.values.size());
    for (double v : view.values) {
        // This test goes first: NaN would fail both comparisons below and reach the cast to int,
        // and infinities would be counted in the end bins. For a range of 0 to 10 in 5 bins, 3.9
        // gives floor(1.95) = 1, while 10 gives 5 and is pulled back to bin 4.
        if (!std::isfinite(v))
            bin.push_back(kNotFiniteBin);
        else if (v < low)
            bin.push_back(kBelowRangeBin);
        else if (v > high)
            bin.push_back(kAboveRangeBin);
        else
            bin.push_back(std::min(bins - 1, static_cast<int>(std::floor((v - low) / (high - low) * bins))));
    }
    return bin;
}

Drawing histogram_drawing(const HistogramView& view)
{
    double low = 0.0, high = 1.0;
    const std::vector<int> bin = histogram_bins(view, low, high);
    const int bins = std::max(1, view.bins);
    // Bins 0 .. bins - 1, then the end bins below and above the range.
    const size_t below = static_cast<size_t>(bins), above = below + 1;
    std::vector<int> passing(above + 1, 0), failing(above + 1, 0);
    int not_finite = 0, failed = 0;
    for (size_t i = 0; i < bin.size(); ++i) {
        const bool fails = i < view.failing.size() && view.failing[i];
        // Counted before values that are not finite are skipped, so a failing unit without a
        // usable figure is in the note's total though no bar shows it.
        failed += fails;
        if (bin[i] == kNotFiniteBin) {
            ++not_finite;
            continue;
        }
        // The markers are negative and must be mapped before the cast to size_t, which would turn
        // them into huge indices.
        const size_t b = bin[i] == kBelowRangeBin ? below : bin[i] == kAboveRangeBin ? above : static_cast<size_t>(bin[i]);
        (fails ? failing : passing)[b]++;
    }
    // Starts at 1 so that the count axis has a height even when every bin is empty. End bins count
    // towards it too.
    int tallest = 1;
    for (size_t b = 0; b < passing.size(); ++b)
        tallest = std::max(tallest, passing[b] + failing[b]);

    Drawing drawing;
    drawing.width = kWidth;
    drawing.height = kHeight;
    // The closure copies these locals and the tallies, not the view with all its values, and does
    // not depend on the caller keeping the view.
    const std::string title = view.title, x_title = view.x_title;
    const std::optional<double> limit_low = view.low, limit_high = view.high;
    const size_t units = view.values.size();
    drawing.draw = [=](Canvas& canvas) {
        canvas.text(kMargin, kMargin + 8, title, TextStyle{15.0, Align::Left, kInk, true});
        std::string note = std::to_string(units) + " units, " + std::to_string(failed) + " failing";
        if (not_finite > 0)
            note += ", " + std::to_string(not_finite) + " not finite";
        const int beyond = passing[below] + failing[below] + passing[above] + failing[above];
        if (beyond > 0)
            note += ", " + std::to_string(beyond) + " beyond the range (grey end bins)";
        canvas.text(kMargin, kMargin + 28, note, TextStyle{12.0, Align::Left, kGrey});

        // Counts: whole-number ticks only.
        std::vector<double> y_ticks;
        for (double t : nice_ticks(0.0, tallest, 4))
            if (t == std::floor(t))
                y_ticks.push_back(t);
        // The axis reaches the last whole tick or the tallest bar, whichever is higher.
        const double y_top = std::max(static_cast<double>(tallest), y_ticks.back());
        // The end bins stand apart from the range, a bin's width away.
        const double bin_width = (high - low) / bins;
        const bool any_below = passing[below] + failing[below] > 0, any_above = passing[above] + failing[above] > 0;
        // For a range of 0 to 24 in 24 bins, the lower end bin covers -2 to -1 and the upper 25 to
        // 26, each with one empty bin width beside the range. An end bin without units takes no
        // room.
        const double x_low = any_below ? low - kEndBinGap * bin_width : low;
        const double x_high = any_above ? high + kEndBinGap * bin_width : high;
        const PlotArea area{kMargin + kLeftAxis, kTop, kWidth - 2.0 * kMargin - kLeftAxis, kHeight - kTop - kBottomAxis * 1.0,
                            x_low, x_high, 0.0, y_top};
        draw_axes(canvas, area, AxisLabels{x_title, "units", nice_ticks(low, high, 6), y_ticks});
        // An end bin is at least kEndBinLeast pixels tall, so that one unit
        // among thousands still shows.
        auto bar = [&](double from, double to, size_t b, const Colour& pass_colour, double least) {
            const double x0 = area.px(from) + 1, x1 = area.px(to) - 1;
            const int p = passing[b], f = failing[b];
            // One factor stretches both parts, so the share of failing units stays true. On an
            // axis of 1000 units over 220 pixels, one unit is 0.22 pixels tall and is scaled to 6.
            // Ordinary bins pass 0 and keep their height; an empty bin avoids dividing by zero.
            const double scale = p + f > 0 ? std::max(1.0, least / (area.py(0) - area.py(p + f))) : 1.0;
            const double top_p = area.py(0) - (area.py(0) - area.py(p)) * scale;
            const double top_f = area.py(0) - (area.py(0) - area.py(p + f)) * scale;
            if (p > 0)
                canvas.fill_rect(x0, top_p, x1 - x0, area.py(0) - top_p, pass_colour);
            if (f > 0)
                canvas.fill_rect(x0, top_f, x1 - x0, top_p - top_f, kFailRed);
            return top_f;
        };
        for (int b = 0; b < bins; ++b)
            bar(low + b * bin_width, low + (b + 1) * bin_width, static_cast<size_t>(b), series_colour(0), 0.0);
        // End bins in grey, outlined, their count above them.
        const TextStyle end_label{10.0, Align::Centre, kInk};
        for (const auto& [any, from, b, word] : {std::tuple{any_below, x_low, below, " below"},
                                                 std::tuple{any_above, x_high - bin_width, above, " above"}}) {
            if (!any)
                continue;
            const double top = bar(from, from + bin_width, b, kGrey, kEndBinLeast);
            canvas.stroke_rect(area.px(from), top - 1, area.px(from + bin_width) - area.px(from), area.py(0) - top + 1, kInk);
            // The count sits 8 pixels above its bar, but no higher than 36 below the top of the
            // area, which leaves the lines at 10 and 24 to the limits' labels.
            canvas.text(area.px(from + bin_width / 2), std::max(area.y + 36, top - 8),
                        std::to_string(passing[b] + failing[b]) + word, end_label);
        }
        // The limits' values at the top; the high one a line lower when the
        // two would overlap.
        const int decimals = std::max(2, tick_decimals(nice_ticks(low, high, 6)) + 1);
        const TextStyle limit_style{11.0, Align::Left, kFailRed};
        // Stays at minus infinity without a low limit, so the overlap test for the high label then
        // fails and the label keeps the upper line.
        double low_label_end = -INFINITY;
        if (limit_low) {
            const double x = area.px(*limit_low);
            const std::string text = "low " + number_label(*limit_low, decimals);
            canvas.line(x, area.y, x, area.y + area.height, kFailRed, 1.5, true);
            canvas.text(x + 4, area.y + 10, text, limit_style);
            low_label_end = x + 4 + Canvas::text_width(text, limit_style.size);
        }
        if (limit_high) {
            const double x = area.px(*limit_high);
            const std::string text = "high " + number_label(*limit_high, decimals);
            canvas.line(x, area.y, x, area.y + area.height, kFailRed, 1.5, true);
            // The text is aligned to the right, so its left end has to be computed. If the low
            // label ends at 200 and this one would start at 190, it drops from 10 to 24 pixels
            // below the top.
            const double start = x - 4 - Canvas::text_width(text, limit_style.size);
            TextStyle right = limit_style;
            right.align = Align::Right;
            canvas.text(x - 4, area.y + (start < low_label_end + 4 ? 24 : 10), text, right);
        }
        // On the title's line: the note below may run the whole width.
        if (failed > 0) {
            canvas.fill_rect(kWidth - kMargin - 100, kMargin + 2, 12, 12, kFailRed);
            canvas.text(kWidth - kMargin - 82, kMargin + 8, "failing units", TextStyle{12.0, Align::Left, kInk});
        }
    };
    return drawing;
}

} // namespace zandrel_plot
