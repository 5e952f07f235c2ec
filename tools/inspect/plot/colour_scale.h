// SPDX-License-Identifier: Apache-2.0
// Colour scales of the heatmaps: a sequential one (dark violet to yellow,
// brightness rising with the value, so it reads the same in grey) and a
// diverging one (blue, light grey, red) centred on a value such as 1.
#ifndef ZANDREL_INSPECT_PLOT_COLOUR_SCALE_H
#define ZANDREL_INSPECT_PLOT_COLOUR_SCALE_H

#include "plot/canvas.h"

namespace zandrel_plot {

constexpr Colour kNotFinite = {0.38, 0.38, 0.38};

struct ColourScale {
    float low = 0.0f;
    float high = 1.0f;
    bool diverging = false;

    // 0 at low, 1 at high, clamped; 0.5 when the scale has no width.
    double position(float v) const;
    Colour colour(float v) const; // kNotFinite for inf and nan
};

// Whether dark text is to be avoided on this colour.
bool is_dark(Colour c);

} // namespace zandrel_plot

#endif
