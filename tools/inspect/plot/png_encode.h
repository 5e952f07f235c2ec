// SPDX-License-Identifier: Apache-2.0
// PNG encoding of a cairo image surface, chosen for speed: one fixed filter
// instead of libpng's search over five per row, and a low zlib level. The
// pictures are mostly flat colour, so the files stay small (see the
// benchmark for the figures behind the choice).
#ifndef ZANDREL_INSPECT_PLOT_PNG_ENCODE_H
#define ZANDREL_INSPECT_PLOT_PNG_ENCODE_H

#include <cairo.h>

#include <string>

namespace zandrel_plot {

struct PngSettings {
    int filter;      // one of PNG_FILTER_NONE, _SUB, _UP, _AVG, _PAETH
    int zlib_level;  // 0 .. 9
    int zlib_strategy; // Z_DEFAULT_STRATEGY, Z_FILTERED, Z_RLE, ...
};

// The settings the tool writes with.
PngSettings default_png_settings();

// An 8-bit RGB PNG of a CAIRO_FORMAT_RGB24 surface. Returns false with a
// reason when the surface is of another format or libpng fails.
bool encode_png(cairo_surface_t* surface, const PngSettings& settings, std::string& bytes, std::string& error);

} // namespace zandrel_plot

#endif
