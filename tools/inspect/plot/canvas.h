// SPDX-License-Identifier: Apache-2.0
// One drawing surface for every picture of the tool, over cairo: the same
// drawing code makes the PNG (an image surface) and the SVG (cairo's SVG
// surface for the shapes). In the SVG every label is a <text> element, so
// it can be searched, copied and read by a screen reader; cairo itself
// would write glyph outlines.
//
// Coordinates are pixels from the top left corner; fonts are DejaVu Sans
// (Debian's fonts-dejavu-core), sizes in pixels.
#ifndef ZANDREL_INSPECT_PLOT_CANVAS_H
#define ZANDREL_INSPECT_PLOT_CANVAS_H

#include <cairo.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace zandrel_plot {

struct Colour {
    double r, g, b; // 0 .. 1 each
};

constexpr Colour kWhite = {1.0, 1.0, 1.0};
constexpr Colour kInk = {0.08, 0.08, 0.08};
constexpr Colour kGrey = {0.40, 0.40, 0.40};
constexpr Colour kLightGrey = {0.85, 0.85, 0.85};
constexpr Colour kFailRed = {0.80, 0.10, 0.10};

enum class Align { Left, Centre, Right };

enum class PictureFormat { Png, Svg };

struct TextStyle {
    double size = 13.0;
    Align align = Align::Left;
    Colour colour = kInk;
    bool bold = false;
    bool vertical = false; // turned 90 degrees counter-clockwise, for y-axis titles
};

class Canvas {
public:
    explicit Canvas(cairo_t* cr) : cr_(cr) {}
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    void fill_rect(double x, double y, double w, double h, Colour c);
    // A one-pixel line is drawn on pixel centres so it stays sharp.
    void stroke_rect(double x, double y, double w, double h, Colour c, double line_width = 1.0);
    void line(double x0, double y0, double x1, double y1, Colour c, double line_width = 1.0, bool dashed = false);
    void polyline(const std::vector<std::pair<double, double>>& points, Colour c, double line_width, bool dashed);
    void dot(double x, double y, double radius, Colour c);
    void cross(double x, double y, double radius, Colour c, double line_width = 2.0);

    // `y` is the vertical middle of the line of text (of its digits and
    // capitals), so labels centre on ticks and cells.
    void text(double x, double y, const std::string& text, const TextStyle& style);

    // The labels written so far, as SVG elements.
    const std::string& svg_text() const { return svg_text_; }
    void keep_svg_text(bool keep) { keep_svg_text_ = keep; }

    // Width in pixels of the text at that size, as it will be drawn.
    static double text_width(const std::string& text, double size, bool bold = false);

private:
    cairo_t* cr_;
    bool keep_svg_text_ = false;
    std::string svg_text_;
};

// A picture ready to be drawn at its size onto any surface.
struct Drawing {
    int width = 0;
    int height = 0;
    std::function<void(Canvas&)> draw;
};

// The picture as the bytes of a PNG or SVG file. Returns false with a
// reason when cairo or libpng fails.
bool encode_drawing(const Drawing& drawing, PictureFormat format, std::string& bytes, std::string& error);

const char* picture_extension(PictureFormat format); // "png" or "svg"

// & < > " ' as character references, for text in SVG and HTML.
std::string markup_escaped(const std::string& text);

} // namespace zandrel_plot

#endif
