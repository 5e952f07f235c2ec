// The bitmap font of the heatmap labels: 5 x 7 pixels per glyph, printable
// ASCII; any other character draws as '?'.
#ifndef ZANDREL_TOOLS_FONT5X7_H
#define ZANDREL_TOOLS_FONT5X7_H

#include <cstdint>

namespace zandrel_inspect {

constexpr int kGlyphColumns = 5;
constexpr int kGlyphRows = 7;

// kGlyphRows masks, top row first; bit 4 is the leftmost column.
const uint8_t* glyph_rows(char c);

} // namespace zandrel_inspect

#endif
