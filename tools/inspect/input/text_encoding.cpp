// SPDX-License-Identifier: Apache-2.0
#include "input/text_encoding.h"

namespace zandrel_inspect {

namespace {

// A NUL is not text here, so a unit 00 00 counts for neither byte order.
bool ascii_text(uint8_t c)
{
    return (c >= 0x20 && c <= 0x7E) || (c >= 0x09 && c <= 0x0D);
}

// Reads two bytes, which the caller must have. 41 00 is 0x0041 in little-endian order and 0x4100
// in any other.
unsigned unit_at(const uint8_t* p, TextEncoding encoding)
{
    return encoding == TextEncoding::Utf16Le ? p[0] | p[1] << 8 : p[0] << 8 | p[1];
}

// Six bits go into each byte after the first: U+20AC becomes E2 82 AC. Surrogates are not caught
// here; utf16_to_utf8() replaces unpaired ones before the call.
void put_utf8(std::vector<uint8_t>& out, unsigned code)
{
    if (code < 0x80) {
        out.push_back(static_cast<uint8_t>(code));
    } else if (code < 0x800) {
        out.push_back(static_cast<uint8_t>(0xC0 | code >> 6));
        out.push_back(static_cast<uint8_t>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out.push_back(static_cast<uint8_t>(0xE0 | code >> 12));
        out.push_back(static_cast<uint8_t>(0x80 | (code >> 6 & 0x3F)));
        out.push_back(static_cast<uint8_t>(0x80 | (code & 0x3F)));
    } else {
        out.push_back(static_cast<uint8_t>(0xF0 | code >> 18));
        out.push_back(static_cast<uint8_t>(0x80 | (code >> 12 & 0x3F)));
        out.push_back(static_cast<uint8_t>(0x80 | (code >> 6 & 0x3F)));
        out.push_back(static_cast<uint8_t>(0x80 | (code & 0x3F)));
    }
}

} // namespace

const char* text_encoding_name(TextEncoding encoding)
{
    switch (encoding) {
    case TextEncoding::Utf8:
        return "UTF-8";
    case TextEncoding::Utf16Le:
        return "UTF-16LE";
    case TextEncoding::Utf16Be:
        return "UTF-16BE";
    }
    return "unknown";
}

TextEncoding detect_text_encoding(const uint8_t* data, size_t size)
{
    if (data == nullptr || size < 4)
        return TextEncoding::Utf8;
    size_t start = 0;
    if ((data[0] == 0xFF && data[1] == 0xFE) || (data[0] == 0xFE && data[1] == 0xFF))
        start = 2;
    size_t le = 0, be = 0;
    const size_t units = (size - start) / 2;
    // Neither as soon as more than a quarter of the units is no ASCII in
    // either order: an image is told after its first few hundred bytes.
    for (size_t i = start, seen = 0; i + 1 < size; i += 2) {
        // A unit adds to one count at most, since its zero byte cannot also be its text byte.
        le += data[i + 1] == 0 && ascii_text(data[i]);
        be += data[i] == 0 && ascii_text(data[i + 1]);
        ++seen;
        // Misses only grow, so the answer is settled here. Of 100 units, 26 misses leave at most
        // 74 matches, short of the 75 needed below.
        if (4 * (seen - le) > units && 4 * (seen - be) > units)
            return TextEncoding::Utf8;
    }
    // The strict comparison also keeps out the case of no units, where 0 >= 0 holds.
    if (4 * le >= 3 * units && le > be)
        return TextEncoding::Utf16Le;
    if (4 * be >= 3 * units && be > le)
        return TextEncoding::Utf16Be;
    return TextEncoding::Utf8;
}

std::vector<uint8_t> utf16_to_utf8(const uint8_t* data, size_t size, TextEncoding encoding, std::string& error)
{
    std::vector<uint8_t> out;
    error.clear();
    out.reserve(size / 2 + 16);
    size_t i = 0;
    if (size >= 2 && unit_at(data, encoding) == 0xFEFF)
        i = 2;
    // Keeps the first fault only. `i` is captured by reference, so the offset is that of the
    // current unit in the input, byte order mark included.
    auto fault = [&](const std::string& what) {
        if (error.empty())
            error = what + " at offset " + std::to_string(i);
    };
    for (; i + 1 < size; i += 2) {
        unsigned code = unit_at(data + i, encoding);
        if (code >= 0xD800 && code <= 0xDBFF && i + 3 < size) {
            const unsigned low = unit_at(data + i + 2, encoding);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
                put_utf8(out, 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00));
                // Skips the low half; the loop's own step skips the high half.
                i += 2;
                continue;
            }
        }
        // Only this unit is replaced. The one after it is decoded in its own right.
        if (code >= 0xD800 && code <= 0xDFFF) {
            fault("an unpaired surrogate");
            code = 0xFFFD;
        }
        put_utf8(out, code);
    }
    // The loop stops at the end or one byte before it, so a byte left over means an odd size.
    if (i < size)
        fault("an odd last byte");
    return out;
}

size_t utf8_sequence_length(const uint8_t* p, size_t n)
{
    // C0 and C1 could only begin overlong forms of ASCII, and nothing above F4 begins a valid
    // sequence. A plain ASCII byte gives 0 as well.
    if (n < 2 || p[0] < 0xC2 || p[0] > 0xF4)
        return 0;
    const size_t length = p[0] < 0xE0 ? 2 : p[0] < 0xF0 ? 3 : 4;
    if (n < length)
        return 0;
    for (size_t i = 1; i < length; ++i)
        if ((p[i] & 0xC0) != 0x80)
            return 0;
    // Overlong three- and four-byte forms, surrogates and code points past
    // U+10FFFF.
    if ((p[0] == 0xE0 && p[1] < 0xA0) || (p[0] == 0xED && p[1] >= 0xA0) || (p[0] == 0xF0 && p[1] < 0x90) ||
        (p[0] == 0xF4 && p[1] >= 0x90))
        return 0;
    return length;
}

} // namespace zandrel_inspect
