// SPDX-License-Identifier: Apache-2.0
#include "plot/canvas.h"

#include <cairo-svg.h>

#include <cmath>
#include <algorithm>
#include <climits>
#include <cstdio>
#include <unordered_map>

#include "plot/fonts.h"
#include "plot/png_encode.h"
#include "text/message_text.h"

namespace zandrel_plot {

namespace {

// Where the middle of a line of digits and capitals lies above the baseline,
// as a fraction of the font size (DejaVu Sans: capitals 0.73 em high).
constexpr double kMiddleAboveBaseline = 0.365;

void set_font(cairo_t* cr, double size, bool bold)
{
    cairo_font_face_t* face = thread_font_face(bold);
    if (face != nullptr)
        cairo_set_font_face(cr, face);
    else
        cairo_select_font_face(cr, kFontFamily, CAIRO_FONT_SLANT_NORMAL,
                               bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_set_font_options(cr, options);
    cairo_font_options_destroy(options);
}

void set_colour(cairo_t* cr, Colour c)
{
    cairo_set_source_rgb(cr, c.r, c.g, c.b);
}

std::string svg_colour(Colour c)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "rgb(%d,%d,%d)", static_cast<int>(std::lround(c.r * 255)),
                  static_cast<int>(std::lround(c.g * 255)), static_cast<int>(std::lround(c.b * 255)));
    return buf;
}

cairo_status_t append_to_string(void* closure, const unsigned char* data, unsigned int length)
{
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

// Text is measured on a surface of its own per thread: cairo contexts may
// not be shared between threads.
cairo_t* measuring_context()
{
    struct Measuring {
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);
        cairo_t* cr = cairo_create(surface);
        ~Measuring()
        {
            cairo_destroy(cr);
            cairo_surface_destroy(surface);
        }
    };
    thread_local Measuring measuring;
    // An error in a cairo context is for good: measured afresh after one.
    if (cairo_status(measuring.cr) != CAIRO_STATUS_SUCCESS) {
        cairo_destroy(measuring.cr);
        measuring.cr = cairo_create(measuring.surface);
    }
    return measuring.cr;
}

// A label drawn once per thread as an 8-bit coverage mask, then stamped in
// any colour: labels repeat (a mesh's values, tick numbers), and cairo
// draws glyphs of every thread behind one global lock of its glyph
// compositor, while stamping a mask takes none.
struct LabelMask {
    cairo_surface_t* mask = nullptr;
    int left = 0; // of the mask, from the origin of the text
    int top = 0;
    double advance = 0.0;
};

// The label's mask, made afresh; the caller destroys label.mask.
LabelMask make_label(const std::string& text, double size, bool bold)
{
    cairo_t* measure = measuring_context();
    set_font(measure, size, bold);
    cairo_text_extents_t e;
    cairo_text_extents(measure, text.c_str(), &e);
    LabelMask label;
    label.left = static_cast<int>(std::floor(e.x_bearing)) - 1;
    label.top = static_cast<int>(std::floor(e.y_bearing)) - 1;
    const int w = static_cast<int>(std::ceil(e.x_bearing + e.width)) + 1 - label.left;
    const int h = static_cast<int>(std::ceil(e.y_bearing + e.height)) + 1 - label.top;
    label.advance = e.x_advance;
    label.mask = cairo_image_surface_create(CAIRO_FORMAT_A8, std::max(w, 1), std::max(h, 1));
    cairo_t* cr = cairo_create(label.mask);
    set_font(cr, size, bold);
    cairo_move_to(cr, -label.left, -label.top);
    cairo_show_text(cr, text.c_str());
    cairo_destroy(cr);
    cairo_surface_flush(label.mask);
    return label;
}

// Labels longer than this are a picture's titles, each of one unit: made
// for the one use, not kept.
constexpr size_t kLongestKeptLabel = 24;

class LabelCache {
public:
    ~LabelCache() { clear(); }
    const LabelMask& get(const std::string& text, double size, bool bold);

private:
    // What repeats from picture to picture is the ticks and the short
    // texts, a few hundred labels; a mesh's values differ from unit to
    // unit. A mask with its cairo surface is some 1-8 kB, so a thread keeps
    // 2 MB at most: 1024 labels held 12 MB more at -j 15 for no measurable
    // gain in speed.
    static constexpr size_t kMaxLabels = 256;
    void clear()
    {
        for (auto& entry : labels_)
            cairo_surface_destroy(entry.second.mask);
        labels_.clear();
    }
    std::unordered_map<std::string, LabelMask> labels_;
};

const LabelMask& LabelCache::get(const std::string& text, double size, bool bold)
{
    char key_tail[32];
    std::snprintf(key_tail, sizeof key_tail, "\x1f%.2f%c", size, bold ? 'b' : 'r');
    const std::string key = text + key_tail;
    auto found = labels_.find(key);
    if (found != labels_.end())
        return found->second;
    if (labels_.size() >= kMaxLabels)
        clear();
    return labels_.emplace(key, make_label(text, size, bold)).first->second;
}

// An image surface of that size over this thread's one pixel buffer, which
// is kept for the next picture and grows to the largest picture met: a
// fresh buffer is megabytes of new pages, threads faulting them in at once
// wait on each other in the kernel, and a surface kept per picture size
// would hold several pictures' pixels per thread. The surface is the
// caller's, and must be destroyed before this thread draws the next
// picture.
cairo_surface_t* image_surface(int width, int height)
{
    thread_local std::vector<unsigned char> pixels;
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, width);
    if (stride <= 0 || height > INT_MAX / stride)
        return cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height); // cairo's own refusal, as a surface
    const size_t bytes = static_cast<size_t>(stride) * static_cast<size_t>(height);
    if (pixels.size() < bytes) {
        // Grown without copying what the last picture left.
        std::vector<unsigned char>().swap(pixels);
        pixels.resize(bytes);
    }
    return cairo_image_surface_create_for_data(pixels.data(), CAIRO_FORMAT_RGB24, width, height, stride);
}

} // namespace

void Canvas::fill_rect(double x, double y, double w, double h, Colour c)
{
    set_colour(cr_, c);
    cairo_rectangle(cr_, x, y, w, h);
    cairo_fill(cr_);
}

void Canvas::stroke_rect(double x, double y, double w, double h, Colour c, double line_width)
{
    set_colour(cr_, c);
    cairo_set_line_width(cr_, line_width);
    cairo_rectangle(cr_, std::floor(x) + 0.5, std::floor(y) + 0.5, std::round(w) - 1, std::round(h) - 1);
    cairo_stroke(cr_);
}

void Canvas::line(double x0, double y0, double x1, double y1, Colour c, double line_width, bool dashed)
{
    polyline({{x0, y0}, {x1, y1}}, c, line_width, dashed);
}

void Canvas::polyline(const std::vector<std::pair<double, double>>& points, Colour c, double line_width, bool dashed)
{
    if (points.size() < 2)
        return;
    set_colour(cr_, c);
    cairo_set_line_width(cr_, line_width);
    const double dash[] = {6.0, 4.0};
    cairo_set_dash(cr_, dash, dashed ? 2 : 0, 0.0);
    cairo_move_to(cr_, points[0].first, points[0].second);
    for (size_t i = 1; i < points.size(); ++i)
        cairo_line_to(cr_, points[i].first, points[i].second);
    cairo_stroke(cr_);
    cairo_set_dash(cr_, nullptr, 0, 0.0);
}

void Canvas::dot(double x, double y, double radius, Colour c)
{
    set_colour(cr_, c);
    cairo_new_sub_path(cr_);
    cairo_arc(cr_, x, y, radius, 0.0, 2.0 * M_PI);
    cairo_fill(cr_);
}

void Canvas::cross(double x, double y, double radius, Colour c, double line_width)
{
    set_colour(cr_, c);
    cairo_set_line_width(cr_, line_width);
    cairo_move_to(cr_, x - radius, y - radius);
    cairo_line_to(cr_, x + radius, y + radius);
    cairo_move_to(cr_, x - radius, y + radius);
    cairo_line_to(cr_, x + radius, y - radius);
    cairo_stroke(cr_);
}

double Canvas::text_width(const std::string& text, double size, bool bold)
{
    cairo_t* cr = measuring_context();
    set_font(cr, size, bold);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, text.c_str(), &extents);
    return extents.x_advance;
}

void Canvas::text(double x, double y, const std::string& given, const TextStyle& style)
{
    if (given.empty())
        return;
    // cairo takes UTF-8 only: a stray byte (of a file's name) puts the
    // context in error, and on the thread's measuring context that lost
    // every label the thread drew after it.
    const std::string replaced =
        zandrel_inspect::is_utf8(given) ? std::string() : zandrel_inspect::with_stray_bytes_as(given, '?');
    const std::string& text = replaced.empty() ? given : replaced;
    const double baseline_offset = kMiddleAboveBaseline * style.size;

    if (keep_svg_text_) {
        const char* anchor = style.align == Align::Left ? "start" : style.align == Align::Centre ? "middle" : "end";
        char head[256];
        // A turned label: x and y name the point the text is turned about.
        const double bx = style.vertical ? x + baseline_offset : x;
        const double by = style.vertical ? y : y + baseline_offset;
        std::snprintf(head, sizeof head, "<text x=\"%.1f\" y=\"%.1f\" font-size=\"%.1f\" text-anchor=\"%s\"", bx, by,
                      style.size, anchor);
        svg_text_ += head;
        if (style.vertical) {
            std::snprintf(head, sizeof head, " transform=\"rotate(-90 %.1f %.1f)\"", bx, by);
            svg_text_ += head;
        }
        if (style.bold)
            svg_text_ += " font-weight=\"bold\"";
        svg_text_ += " fill=\"" + svg_colour(style.colour) + "\">" + markup_escaped(text) + "</text>\n";
        return;
    }

    if (style.vertical) {
        set_font(cr_, style.size, style.bold);
        cairo_text_extents_t extents;
        cairo_text_extents(cr_, text.c_str(), &extents);
        const double shift = style.align == Align::Left     ? 0.0
                             : style.align == Align::Centre ? extents.x_advance / 2
                                                            : extents.x_advance;
        set_colour(cr_, style.colour);
        cairo_save(cr_);
        cairo_translate(cr_, std::round(x), std::round(y));
        cairo_rotate(cr_, -M_PI / 2);
        cairo_move_to(cr_, std::round(-shift), std::round(baseline_offset));
        cairo_show_text(cr_, text.c_str());
        cairo_restore(cr_);
        return;
    }
    thread_local LabelCache cache;
    const bool kept = text.size() <= kLongestKeptLabel;
    const LabelMask label = kept ? cache.get(text, style.size, style.bold) : make_label(text, style.size, style.bold);
    const double shift = style.align == Align::Left ? 0.0 : style.align == Align::Centre ? label.advance / 2 : label.advance;
    // Whole-pixel origins, so that a stamped label is the same pixels as
    // one drawn in place.
    const double ox = std::round(x - shift);
    const double oy = std::round(y + baseline_offset);
    set_colour(cr_, style.colour);
    cairo_mask_surface(cr_, label.mask, ox + label.left, oy + label.top);
    if (!kept)
        cairo_surface_destroy(label.mask);
}

std::string markup_escaped(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

const char* picture_extension(PictureFormat format)
{
    return format == PictureFormat::Png ? "png" : "svg";
}

bool encode_drawing(const Drawing& drawing, PictureFormat format, std::string& bytes, std::string& error)
{
    if (drawing.width <= 0 || drawing.height <= 0) {
        error = "the picture has no size";
        return false;
    }
    cairo_surface_t* surface = nullptr;
    std::string svg;
    if (format == PictureFormat::Png) {
        surface = image_surface(drawing.width, drawing.height);
    } else {
        surface = cairo_svg_surface_create_for_stream(append_to_string, &svg, drawing.width, drawing.height);
        cairo_svg_surface_set_document_unit(surface, CAIRO_SVG_UNIT_PX);
    }
    cairo_t* cr = cairo_create(surface);
    {
        Canvas canvas(cr);
        canvas.keep_svg_text(format == PictureFormat::Svg);
        canvas.fill_rect(0, 0, drawing.width, drawing.height, kWhite);
        drawing.draw(canvas);
        if (format == PictureFormat::Svg) {
            cairo_destroy(cr);
            cr = nullptr;
            cairo_surface_finish(surface);
            // The labels go last, above every shape.
            const size_t end = svg.rfind("</svg>");
            if (end != std::string::npos)
                svg.insert(end, "<g font-family=\"DejaVu Sans, Verdana, sans-serif\">\n" + canvas.svg_text() + "</g>\n");
        }
    }
    const cairo_status_t status = cr != nullptr ? cairo_status(cr) : cairo_surface_status(surface);
    bool ok = status == CAIRO_STATUS_SUCCESS;
    if (!ok)
        error = std::string("cairo failed to draw the picture: ") + cairo_status_to_string(status);
    else if (format == PictureFormat::Png)
        ok = encode_png(surface, default_png_settings(), bytes, error);
    else
        bytes = std::move(svg);
    if (cr != nullptr)
        cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return ok;
}

} // namespace zandrel_plot
