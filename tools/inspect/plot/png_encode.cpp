// SPDX-License-Identifier: Apache-2.0
#include "plot/png_encode.h"

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <vector>

namespace zandrel_plot {

namespace {

void append_to_string(png_structp png, png_bytep data, png_size_t length)
{
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}

void flush_nothing(png_structp) {}

// Carries the pointers across libpng's longjmp: locals changed after
// setjmp may not survive it.
struct Writer {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~Writer() { png_destroy_write_struct(&png, &info); }
};

} // namespace

PngSettings default_png_settings()
{
    // Measured in bench/pictures_bench.cpp on the unit-mesh heatmap: no
    // filter and level 1 encode fastest (10 ms against 46 ms for libpng's
    // default), for a file 1.3 times the default's size. Filtering helps
    // zlib little here: the pictures are flat cells and repeated glyphs.
    return {PNG_FILTER_NONE, 1, Z_DEFAULT_STRATEGY};
}

bool encode_png(cairo_surface_t* surface, const PngSettings& settings, std::string& bytes, std::string& error)
{
    if (cairo_image_surface_get_format(surface) != CAIRO_FORMAT_RGB24) {
        error = "the picture surface is not 24-bit RGB";
        return false;
    }
    cairo_surface_flush(surface);
    const int width = cairo_image_surface_get_width(surface);
    const int height = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);

    Writer w;
    w.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (w.png != nullptr)
        w.info = png_create_info_struct(w.png);
    if (w.png == nullptr || w.info == nullptr) {
        error = "libpng could not start";
        return false;
    }
    bytes.clear();
    if (setjmp(png_jmpbuf(w.png))) {
        error = "libpng failed to encode the picture";
        return false;
    }
    png_set_write_fn(w.png, &bytes, append_to_string, flush_nothing);
    png_set_filter(w.png, PNG_FILTER_TYPE_BASE, settings.filter);
    png_set_compression_level(w.png, settings.zlib_level);
    png_set_compression_strategy(w.png, settings.zlib_strategy);
    png_set_IHDR(w.png, w.info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(w.png, w.info);
    // RGB24 keeps each pixel in a native-endian 32-bit word 0x00RRGGBB;
    // the file wants the bytes R, G, B. Converted here a row at a time,
    // which is faster than libpng's filler and swap transformations.
    std::vector<png_byte> row(static_cast<size_t>(width) * 3);
    for (int y = 0; y < height; ++y) {
        const unsigned char* source = data + static_cast<size_t>(y) * stride;
        for (int x = 0; x < width; ++x) {
            uint32_t pixel;
            std::memcpy(&pixel, source + 4 * static_cast<size_t>(x), 4);
            row[3 * static_cast<size_t>(x)] = static_cast<png_byte>(pixel >> 16);
            row[3 * static_cast<size_t>(x) + 1] = static_cast<png_byte>(pixel >> 8);
            row[3 * static_cast<size_t>(x) + 2] = static_cast<png_byte>(pixel);
        }
        png_write_row(w.png, row.data());
    }
    png_write_end(w.png, nullptr);
    return true;
}

} // namespace zandrel_plot
