// SPDX-License-Identifier: Apache-2.0
#include "plot/series_colours.h"

namespace zandrel_plot {

// Picks one of six colours and wraps round: 6 gives the first again, and the second modulo turns
// -1 into 5, the last.
Colour series_colour(int index)
{
    static const Colour kColours[] = {{0.00, 0.45, 0.70}, {0.90, 0.62, 0.00}, {0.00, 0.62, 0.45},
                                      {0.80, 0.47, 0.65}, {0.55, 0.34, 0.16}, {0.34, 0.71, 0.91}};
    const int count = static_cast<int>(sizeof kColours / sizeof kColours[0]);
    return kColours[((index % count) + count) % count];
}

} // namespace zandrel_plot
