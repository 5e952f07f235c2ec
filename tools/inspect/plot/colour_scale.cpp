// SPDX-License-Identifier: Apache-2.0
#include "plot/colour_scale.h"

#include <algorithm>
#include <cmath>

namespace zandrel_plot {

namespace {

Colour from_stops(const Colour* stops, int count, double t)
{
    const double x = t * (count - 1);
    // At t = 1 with 5 stops x is 4; the cap keeps i at 3 and f becomes 1, giving the last stop
    // without reading past the array. Needs t in 0 .. 1 and at least two stops.
    const int i = std::min(count - 2, static_cast<int>(x));
    const double f = x - i;
    const Colour& a = stops[i];
    const Colour& b = stops[i + 1];
    return {a.r + (b.r - a.r) * f, a.g + (b.g - a.g) * f, a.b + (b.b - a.b) * f};
}

constexpr Colour rgb8(int r, int g, int b)
{
    return {r / 255.0, g / 255.0, b / 255.0};
}

const Colour kSequential[] = {rgb8(68, 1, 84),    rgb8(72, 40, 120),  rgb8(62, 74, 137),  rgb8(49, 104, 142),
                              rgb8(38, 130, 142), rgb8(31, 158, 137), rgb8(53, 183, 121), rgb8(110, 206, 88),
                              rgb8(181, 222, 43), rgb8(253, 231, 37)};
const Colour kDiverging[] = {rgb8(59, 76, 192), rgb8(141, 176, 254), rgb8(221, 221, 221), rgb8(244, 154, 123),
                             rgb8(180, 4, 38)};

} // namespace

double ColourScale::position(float v) const
{
    // Written as a negation so that a NaN end also lands here, as does a zero width that would
    // divide by zero.
    if (!(high > low))
        return 0.5;
    const double t = (static_cast<double>(v) - low) / (static_cast<double>(high) - low);
    return std::min(1.0, std::max(0.0, t));
}

Colour ColourScale::colour(float v) const
{
    // Must come before position(), whose clamp would turn NaN into 0 and show it as the lowest
    // value.
    if (!std::isfinite(v))
        return kNotFinite;
    // The counts must match the stop arrays. On the diverging scale the midpoint of low and high
    // gets the grey third stop.
    return diverging ? from_stops(kDiverging, 5, position(v)) : from_stops(kSequential, 10, position(v));
}

bool is_dark(Colour c)
{
    return 0.299 * c.r + 0.587 * c.g + 0.114 * c.b < 0.55;
}

} // namespace zandrel_plot
