// SPDX-License-Identifier: Apache-2.0
#include "plot/axes.h"

#include <cmath>
#include <cstdio>

namespace zandrel_plot {

// Picks the smallest step of 1, 2, 5 or 10 times a power of ten that is at least the range divided
// by `target`. For 0 to 7 with a target of 5, raw is 1.4 and the step 2, giving 0, 2, 4, 6.
std::vector<double> nice_ticks(double low, double high, int target)
{
    // Written as !(high > low) so that NaN ends are caught along with an empty range.
    if (!(high > low) || !std::isfinite(low) || !std::isfinite(high) || target < 1)
        return {low};
    const double raw = (high - low) / target;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    double step = power;
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (raw <= m * power) {
            step = m * power;
            break;
        }
    // The loop's slack of a billionth of a step keeps a tick that falls on either end despite
    // rounding error.
    std::vector<double> ticks;
    // Rounded to the step so that 0.30000000000000004 prints as 0.3.
    for (double i = std::ceil(low / step - 1e-9); i * step <= high + step * 1e-9; i += 1.0)
        ticks.push_back(std::round(i * step / power * 1e6) / 1e6 * power);
    return ticks;
}

// Finds the fewest decimals that show every tick exactly, up to 6: 0, 0.25, 0.5 needs 2. An empty
// list gives 0.
int tick_decimals(const std::vector<double>& ticks)
{
    for (int d = 0; d < 6; ++d) {
        const double scale = std::pow(10.0, d);
        bool exact = true;
        for (double t : ticks)
            exact = exact && std::fabs(t * scale - std::round(t * scale)) < 1e-6 * scale;
        if (exact)
            return d;
    }
    return 6;
}

void widen_range(double& low, double& high)
{
    if (!std::isfinite(low) || !std::isfinite(high)) {
        low = 0.0;
        high = 1.0;
    }
    if (!(high > low)) {
        // Equal ends are moved apart by 1% of their size, so 200 becomes 198 to 202; zero becomes
        // -0.5 to 0.5.
        const double pad = std::fabs(low) > 0 ? std::fabs(low) * 0.01 : 0.5;
        low -= pad;
        high += pad;
    }
}

std::string number_label(double v, int decimals)
{
    if (std::isnan(v))
        return "nan";
    if (std::isinf(v))
        return v > 0 ? "inf" : "-inf";
    // A value that rounds to zero prints as "0.00", not "-0.00".
    if (std::fabs(v) < 0.5 * std::pow(10.0, -decimals))
        v = 0.0;
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

void draw_axes(Canvas& canvas, const PlotArea& a, const AxisLabels& labels)
{
    const TextStyle tick_style{12.0, Align::Centre, kInk};
    // One count per axis, so all its labels carry the same number of decimals.
    const int xd = tick_decimals(labels.x_ticks);
    const int yd = tick_decimals(labels.y_ticks);
    for (double t : labels.x_ticks) {
        const double x = a.px(t);
        if (x < a.x - 0.5 || x > a.x + a.width + 0.5)
            continue;
        canvas.line(x, a.y, x, a.y + a.height, kLightGrey);
        canvas.line(x, a.y + a.height, x, a.y + a.height + 5, kInk);
        canvas.text(x, a.y + a.height + 15, number_label(t, xd), tick_style);
    }
    TextStyle y_style = tick_style;
    y_style.align = Align::Right;
    // Widest y label drawn, which decides how far left the y title must go.
    double widest = 0.0;
    for (double t : labels.y_ticks) {
        const double y = a.py(t);
        if (y < a.y - 0.5 || y > a.y + a.height + 0.5)
            continue;
        canvas.line(a.x, y, a.x + a.width, y, kLightGrey);
        canvas.line(a.x - 5, y, a.x, y, kInk);
        const std::string label = number_label(t, yd);
        widest = std::max(widest, Canvas::text_width(label, y_style.size));
        canvas.text(a.x - 8, y, label, y_style);
    }
    // Drawn after the grid so that the frame covers grid lines lying on its edges.
    canvas.stroke_rect(a.x, a.y, a.width + 1, a.height + 1, kGrey);
    canvas.text(a.x + a.width / 2, a.y + a.height + 36, labels.x_title, TextStyle{13.0, Align::Centre, kInk});
    TextStyle title = {13.0, Align::Centre, kInk};
    title.vertical = true;
    // Labels end 8 left of the plot; with a.x 100 and a widest label of 30, the title is centred
    // at 46.
    canvas.text(a.x - 8 - widest - 16, a.y + a.height / 2, labels.y_title, title);
}

} // namespace zandrel_plot
