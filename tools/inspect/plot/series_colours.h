// SPDX-License-Identifier: Apache-2.0
// Colours that tell lines and point groups apart (and stay apart for the
// common colour-vision deficiencies): blue, orange, green, purple, brown,
// pink, then again.
#ifndef ZANDREL_INSPECT_PLOT_SERIES_COLOURS_H
#define ZANDREL_INSPECT_PLOT_SERIES_COLOURS_H

#include "plot/canvas.h"

namespace zandrel_plot {

Colour series_colour(int index);

} // namespace zandrel_plot

#endif
