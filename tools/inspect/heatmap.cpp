/*
 * Turns a HeatmapView into a buffer of RGB pixels and writes such a buffer as a PNG through
 * libpng. The colour scale and the widths of all labels are worked out before anything is drawn,
 * since the canvas size depends on them and the canvas does not grow later. Drawing then runs in
 * one pass: titles, panels, colour bar, and a note on grey cells if there are any. Every pixel
 * goes through one clipped write, so layout code may run past an edge. Rendering and writing share
 * nothing but the RgbImage.
 */
#include "heatmap.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>

#include "font5x7.h"

namespace zandrel_inspect {

namespace {

struct Rgb {
    uint8_t r, g, b;
};

constexpr Rgb kBackground = {255, 255, 255};
constexpr Rgb kInk = {20, 20, 20};
constexpr Rgb kFrame = {120, 120, 120};
// A mid grey that neither colour ramp passes through, so such a cell cannot be taken for a value
// on the scale.
constexpr Rgb kNotFinite = {96, 96, 96};

// Layout, in pixels:
//
//   margin
//   title (scale 2)
//   subtitle (scale 2)
//   +-----------------------------+  +-----------------------------+   bar  ticks
//   | panel title                 |  | panel title                 |   | |  max
//   |     0  1  2 ... column index |  |                             |   | |
//   |  0 [cells ...............]  |  |                             |   | |
//   |  1 [cells ...............]  |  |                             |   | |
//   +-----------------------------+  +-----------------------------+   | |
//   (second row of panels)                                              | |  min
constexpr int kMargin = 20;
constexpr int kPanelGap = 32;
constexpr int kBarGap = 36;
constexpr int kBarWidth = 28;
constexpr int kTickLength = 6;
// Odd, so that the middle tick of a diverging scale sits on its centre.
constexpr int kTicks = 5;
constexpr int kRowIndexWidth = 22;
constexpr int kColumnIndexHeight = 12;
constexpr int kPanelTitleHeight = 22;

// Each byte advances by one glyph and a blank column, and the blank after the last is taken off:
// "0.50" at scale 2 gives 4 * 6 * 2 - 2 = 46. Canvas::text must advance by the same step, or
// centred and right-aligned labels shift.
int text_width(const std::string& text, int scale)
{
    return text.empty() ? 0 : static_cast<int>(text.size()) * (kGlyphColumns + 1) * scale - scale;
}

int text_height(int scale)
{
    return kGlyphRows * scale;
}

struct Canvas {
    RgbImage image;

    Canvas(int width, int height)
    {
        image.width = width;
        image.height = height;
        // 255 in every channel equals kBackground, so the gaps between the parts need no painting.
        image.pixels.assign(static_cast<size_t>(width) * height * 3, 255);
    }

    void put(int x, int y, Rgb c)
    {
        // Clipping here lets fill, frame and text take any position; what falls outside is dropped
        // instead of written past the buffer.
        if (x < 0 || y < 0 || x >= image.width || y >= image.height)
            return;
        uint8_t* p = &image.pixels[(static_cast<size_t>(y) * image.width + x) * 3];
        p[0] = c.r;
        p[1] = c.g;
        p[2] = c.b;
    }

    void fill(int x, int y, int w, int h, Rgb c)
    {
        for (int j = y; j < y + h; ++j)
            for (int i = x; i < x + w; ++i)
                put(i, j, c);
    }

    void frame(int x, int y, int w, int h, Rgb c)
    {
        fill(x, y, w, 1, c);
        fill(x, y + h - 1, w, 1, c);
        fill(x, y, 1, h, c);
        fill(x + w - 1, y, 1, h, c);
    }

    void text(int x, int y, const std::string& s, int scale, Rgb c)
    {
        for (char ch : s) {
            const uint8_t* rows = glyph_rows(ch);
            for (int r = 0; r < kGlyphRows; ++r)
                for (int col = 0; col < kGlyphColumns; ++col)
                    if (rows[r] & (0x10 >> col))
                        fill(x + col * scale, y + r * scale, scale, scale, c);
            x += (kGlyphColumns + 1) * scale;
        }
    }
};

// The channel difference is an int and may be negative: from 200 to 100 at t = 0.25 gives 175. t
// must lie in 0..1 for the result to fit a byte; from_stops sees to that.
Rgb lerp(Rgb a, Rgb b, double t)
{
    auto mix = [t](uint8_t p, uint8_t q) { return static_cast<uint8_t>(std::lround(p + (q - p) * t)); };
    return {mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b)};
}

Rgb from_stops(const Rgb* stops, int count, double t)
{
    t = std::min(1.0, std::max(0.0, t));
    const double x = t * (count - 1);
    // Capped at the last pair so that t = 1 does not read past the stops. With 5 stops, t = 0.6
    // gives x = 2.4, a blend 0.4 of the way from stop 2 to 3; t = 1 gives pair 3 and 4 with
    // fraction 1. Needs at least two stops.
    const int i = std::min(count - 2, static_cast<int>(x));
    return lerp(stops[i], stops[i + 1], x - i);
}

// Dark violet through blue and green to yellow: brightness grows with the
// value, so the picture reads the same in grey.
const Rgb kSequential[] = {{68, 1, 84},    {72, 40, 120},  {62, 74, 137},  {49, 104, 142}, {38, 130, 142},
                           {31, 158, 137}, {53, 183, 121}, {110, 206, 88}, {181, 222, 43}, {253, 231, 37}};
// Blue through light grey to red.
const Rgb kDiverging[] = {{59, 76, 192}, {141, 176, 254}, {221, 221, 221}, {244, 154, 123}, {180, 4, 38}};

struct Scale {
    float low;
    float high;
    bool diverging;

    // Can fall outside 0..1 when a fixed scale is narrower than the data; from_stops then holds
    // the colour at the nearer end.
    double position(float v) const { return high > low ? (static_cast<double>(v) - low) / (high - low) : 0.5; }
    Rgb colour(float v) const
    {
        if (!std::isfinite(v))
            return kNotFinite;
        // The counts must match the lengths of the two stop arrays.
        return diverging ? from_stops(kDiverging, 5, position(v)) : from_stops(kSequential, 10, position(v));
    }
};

// The steps build on each other: the finite range, the caller's range in its place, then symmetry
// about the centre, then padding. Symmetry therefore also widens a fixed scale that is lopsided.
Scale make_scale(const HeatmapView& view)
{
    bool any = false;
    float low = 0.0f, high = 0.0f;
    for (const HeatmapPanel& panel : view.panels)
        for (float v : panel.values) {
            if (!std::isfinite(v))
                continue;
            // The first finite value seeds both ends, so that the starting 0 does not stretch the
            // scale of a mesh that lies wholly above it.
            low = any ? std::min(low, v) : v;
            high = any ? std::max(high, v) : v;
            any = true;
        }
    if (!any) {
        low = 0.0f;
        high = 1.0f;
    }
    if (view.fixed_scale) {
        low = view.scale_low;
        high = view.scale_high;
    }
    if (view.diverging) {
        // The farther end sets both halves: 0.9 to 1.3 around 1.0 becomes 0.7 to 1.3, which keeps
        // the centre on the middle colour.
        const float half = std::max(std::fabs(low - view.centre), std::fabs(high - view.centre));
        low = view.centre - half;
        high = view.centre + half;
    }
    // A flat mesh has no range to divide by. All values at 2.0 give 1.998 to 2.002 and the middle
    // colour; the 1e-6 floor serves a mesh of zeros.
    if (!(high > low)) {
        const float pad = std::max(std::fabs(low) * 1e-3f, 1e-6f);
        low -= pad;
        high += pad;
    }
    return {low, high, view.diverging};
}

std::string value_text(float v, int decimals)
{
    if (std::isnan(v))
        return "nan";
    if (std::isinf(v))
        return v > 0 ? "inf" : "-inf";
    char buf[32];
    // Very large floats have more digits than the buffer holds; snprintf cuts them at 31
    // characters.
    std::snprintf(buf, sizeof buf, "%.*f", decimals, static_cast<double>(v));
    return buf;
}

// Weighted brightness out of 255, which picks the label colour: the yellow end of the sequential
// scale comes to about 215 and gets dark ink, the violet end to about 31 and gets white.
bool is_dark(Rgb c)
{
    return 0.299 * c.r + 0.587 * c.g + 0.114 * c.b < 140.0;
}

} // namespace

int heatmap_cell_size(int columns)
{
    // At scale 1 a label of six characters is 35 pixels wide and one of seven 41, so these cells
    // hold six and seven.
    return columns > 13 ? 36 : 44;
}

RgbImage render_heatmap(const HeatmapView& view)
{
    // The first panel's size lays out the whole grid, so a larger panel after it would run into
    // its neighbours.
    const int columns = view.panels.empty() ? 1 : view.panels[0].columns;
    const int rows = view.panels.empty() ? 1 : view.panels[0].rows;
    const int cell = heatmap_cell_size(columns);
    const int panel_w = kRowIndexWidth + columns * cell;
    const int panel_h = kPanelTitleHeight + kColumnIndexHeight + rows * cell;
    const int grid_columns = view.panels.size() > 1 ? 2 : 1;
    // Rounds up: three panels take two rows, the last one half empty.
    const int grid_rows = (static_cast<int>(view.panels.size()) + 1) / 2;

    const Scale scale = make_scale(view);
    std::string tick_labels[kTicks];
    int label_w = text_width(view.value_label, 2);
    for (int t = 0; t < kTicks; ++t) {
        const float v = scale.low + (scale.high - scale.low) * static_cast<float>(t) / (kTicks - 1);
        tick_labels[t] = value_text(v, view.decimals + 1);
        // The labels start 4 pixels after the tick mark; the 6 leaves 2 to spare.
        label_w = std::max(label_w, text_width(tick_labels[t], 2) + kTickLength + 6);
    }

    const int header_h = text_height(2) + 10 + text_height(2) + 20;
    const int grid_w = grid_columns * panel_w + (grid_columns - 1) * kPanelGap;
    const int grid_h = grid_rows * panel_h + (grid_rows - 1) * kPanelGap;
    // A title or subtitle wider than the grid widens the picture instead of being cut off.
    const int width = std::max(kMargin + grid_w + kBarGap + kBarWidth + label_w + kMargin,
                               kMargin + std::max(text_width(view.title, 2), text_width(view.subtitle, 2)) + kMargin);
    // The last two terms keep room for the note on non-finite cells even when it is not drawn, so
    // the height does not depend on the values.
    const int height = kMargin + header_h + grid_h + kMargin + text_height(2) + 10;

    Canvas canvas(width, height);
    canvas.text(kMargin, kMargin, view.title, 2, kInk);
    canvas.text(kMargin, kMargin + text_height(2) + 10, view.subtitle, 2, kFrame);

    const int top = kMargin + header_h;
    bool any_not_finite = false;
    for (size_t p = 0; p < view.panels.size(); ++p) {
        const HeatmapPanel& panel = view.panels[p];
        const int px = kMargin + static_cast<int>(p % 2) * (panel_w + kPanelGap);
        const int py = top + static_cast<int>(p / 2) * (panel_h + kPanelGap);
        canvas.text(px + kRowIndexWidth, py, panel.title, 2, kInk);
        const int gx = px + kRowIndexWidth;
        const int gy = py + kPanelTitleHeight + kColumnIndexHeight;
        for (int c = 0; c < panel.columns; ++c) {
            const std::string index = std::to_string(c);
            canvas.text(gx + c * cell + (cell - text_width(index, 1)) / 2, gy - kColumnIndexHeight + 2, index, 1, kFrame);
        }
        for (int r = 0; r < panel.rows; ++r) {
            const std::string index = std::to_string(r);
            // Right-aligned to end 6 pixels before the cells. Two digits need 11 + 6 = 17 of the
            // kRowIndexWidth pixels; three would need 23 and stick out to the left.
            canvas.text(gx - 6 - text_width(index, 1), gy + r * cell + (cell - text_height(1)) / 2, index, 1, kFrame);
            for (int c = 0; c < panel.columns; ++c) {
                const size_t i = static_cast<size_t>(r) * panel.columns + c;
                // A panel with too few values shows the absent cells as "nan" instead of reading
                // past the vector.
                const float v = i < panel.values.size() ? panel.values[i] : NAN;
                any_not_finite = any_not_finite || !std::isfinite(v);
                const Rgb colour = scale.colour(v);
                canvas.fill(gx + c * cell, gy + r * cell, cell, cell, colour);
                const std::string label = value_text(v, view.decimals);
                canvas.text(gx + c * cell + (cell - text_width(label, 1)) / 2, gy + r * cell + (cell - text_height(1)) / 2,
                            label, 1, is_dark(colour) ? kBackground : kInk);
            }
        }
        // Lies one pixel outside the cells, so it covers none of them.
        canvas.frame(gx - 1, gy - 1, panel.columns * cell + 2, panel.rows * cell + 2, kFrame);
    }

    // Colour bar: the high end on top.
    const int bx = kMargin + grid_w + kBarGap;
    const int by = top + kPanelTitleHeight + kColumnIndexHeight;
    const int bh = grid_h - kPanelTitleHeight - kColumnIndexHeight;
    canvas.text(bx, top, view.value_label, 2, kInk);
    for (int y = 0; y < bh; ++y) {
        const double t = bh > 1 ? 1.0 - static_cast<double>(y) / (bh - 1) : 0.5;
        canvas.fill(bx, by + y, kBarWidth, 1,
                    scale.colour(static_cast<float>(scale.low + (scale.high - scale.low) * t)));
    }
    canvas.frame(bx - 1, by - 1, kBarWidth + 2, bh + 2, kFrame);
    for (int t = 0; t < kTicks; ++t) {
        // Tick 0 is at the bottom, matching the low end of the bar. Multiplying before dividing
        // puts the last tick exactly on the top row: with bh = 101 the offsets are 100, 75, 50, 25
        // and 0.
        const int y = by + (bh - 1) - (bh - 1) * t / (kTicks - 1);
        canvas.fill(bx + kBarWidth, y, kTickLength, 1, kInk);
        canvas.text(bx + kBarWidth + kTickLength + 4, y - text_height(2) / 2, tick_labels[t], 2, kInk);
    }
    if (any_not_finite) {
        const int ly = kMargin + header_h + grid_h + 8;
        canvas.fill(kMargin, ly, 14, 14, kNotFinite);
        canvas.text(kMargin + 20, ly, "not finite (inf or nan)", 2, kInk);
    }
    return canvas.image;
}

// The file stays open and belongs to the caller. True means that libpng reported no error; bytes
// still buffered by stdio can fail when the caller flushes or closes.
bool write_png(const RgbImage& image, std::FILE* file, std::string& error)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) {
        error = "libpng could not start";
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        error = "libpng could not start";
        return false;
    }
    // With no error handler given, libpng reports a failure by jumping back here, so this must
    // precede the calls below. The jump skips destructors: create no C++ object that owns
    // something between here and the end.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        error = "libpng failed to write the picture";
        return false;
    }
    png_init_io(png, file);
    // libpng refuses a width or height of zero, so an empty image ends in the failure branch
    // above.
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Reads width * 3 bytes per row, so pixels must hold the full width * height * 3.
    // png_write_row does not change the row, which makes the const_cast harmless.
    for (int y = 0; y < image.height; ++y)
        png_write_row(png, const_cast<png_bytep>(&image.pixels[static_cast<size_t>(y) * image.width * 3]));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace zandrel_inspect
