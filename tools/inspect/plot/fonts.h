// SPDX-License-Identifier: Apache-2.0
// The typeface of the pictures, DejaVu Sans, with one FreeType face per
// drawing thread: cairo serialises drawing text with one face behind the
// face's lock, so threads that share a face draw one after the other.
#ifndef ZANDREL_INSPECT_PLOT_FONTS_H
#define ZANDREL_INSPECT_PLOT_FONTS_H

#include <cairo.h>

namespace zandrel_plot {

constexpr const char* kFontFamily = "DejaVu Sans";

// This thread's face, regular or bold; null when fontconfig finds no file
// for the family (then cairo's own lookup by name is used).
cairo_font_face_t* thread_font_face(bool bold);

} // namespace zandrel_plot

#endif
