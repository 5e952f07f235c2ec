// SPDX-License-Identifier: Apache-2.0
// Reading back the tool's pictures: PNG decoded by libpng, SVG parsed by
// libxml2.
#ifndef ZANDREL_TESTS_PICTURE_DECODE_H
#define ZANDREL_TESTS_PICTURE_DECODE_H

#include <cstdint>
#include <string>
#include <vector>

struct DecodedPng {
    bool ok = false;
    std::string error;
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb; // 3 bytes a pixel
};
DecodedPng decode_png_bytes(const std::string& bytes);

struct ParsedSvg {
    bool ok = false;
    std::string error;
    std::string width;  // the root's attributes as written, e.g. "1217px"
    std::string height;
    std::vector<std::string> texts; // every <text> element's content, in order
    int glyph_symbols = 0;          // <symbol> elements: glyphs drawn as outlines
};
ParsedSvg parse_svg(const std::string& bytes);

#endif
