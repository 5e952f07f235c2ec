// SPDX-License-Identifier: Apache-2.0
#include "text/message_text.h"

#include <cstdio>

namespace zandrel_inspect {

namespace {

// The parameter is unsigned because a plain char may be signed: bytes from 0x80 up would then be
// negative and pass as below 0x20.
bool is_control(unsigned char c)
{
    return c < 0x20 || c == 0x7F;
}

// The length of the UTF-8 sequence at `at`, or 0 when the byte there does
// not begin one (a stray continuation byte, an overlong form, a surrogate,
// a code point past U+10FFFF or a sequence cut short).
size_t utf8_length(const std::string& text, size_t at)
{
    const unsigned char c = static_cast<unsigned char>(text[at]);
    if (c < 0x80)
        return 1;
    size_t length;
    // Four lead bytes narrow the range of the second byte: E0 and F0 raise its minimum to shut out
    // overlong forms, ED lowers its maximum to shut out surrogates, and F4 to stop at U+10FFFF. E0
    // 80 80 therefore gives 0.
    unsigned min_second = 0x80, max_second = 0xBF;
    if (c >= 0xC2 && c <= 0xDF)
        length = 2;
    else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        if (c == 0xE0)
            min_second = 0xA0;
        if (c == 0xED)
            max_second = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        if (c == 0xF0)
            min_second = 0x90;
        if (c == 0xF4)
            max_second = 0x8F;
    } else
        return 0;
    // Must come before the loop, which reads up to length - 1 bytes past `at`.
    if (at + length > text.size())
        return 0;
    for (size_t i = 1; i < length; ++i) {
        const unsigned char next = static_cast<unsigned char>(text[at + i]);
        if (next < (i == 1 ? min_second : 0x80) || next > (i == 1 ? max_second : 0xBF))
            return 0;
    }
    return length;
}

// A C1 control: U+0080..U+009F, written C2 80..C2 9F.
bool is_c1_control(const std::string& text, size_t at)
{
    // Callers ask only after utf8_length returned 2, so the second byte is known to be at least
    // 0x80 and the upper bound suffices. C2 A0, a no-break space, is not a control.
    return static_cast<unsigned char>(text[at]) == 0xC2 && at + 1 < text.size() &&
           static_cast<unsigned char>(text[at + 1]) <= 0x9F;
}

bool needs_escapes(const std::string& text)
{
    // Advances by whole sequences, so a continuation byte inside a valid character is not taken
    // for a stray one.
    for (size_t at = 0; at < text.size();) {
        const size_t length = utf8_length(text, at);
        if (length == 0 || (length == 1 && is_control(static_cast<unsigned char>(text[at]))) ||
            (length == 2 && is_c1_control(text, at)))
            return true;
        at += length;
    }
    return false;
}

void append_hex(std::string& out, unsigned char c)
{
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\x%02X", c);
    out += buf;
}

// Control characters and stray bytes as C escapes; `quoted` also escapes
// the backslash and the double quote, which then delimit the text.
std::string escaped(const std::string& text, bool quoted)
{
    std::string out;
    for (size_t at = 0; at < text.size();) {
        const size_t length = utf8_length(text, at);
        const unsigned char c = static_cast<unsigned char>(text[at]);
        // Consumes one byte only, so that valid text right after it survives: E2 41 becomes \xE2
        // followed by A.
        if (length == 0) {
            append_hex(out, c);
            ++at;
            continue;
        }
        // Both bytes are escaped, so U+0085 comes out as \xC2\x85.
        if (length == 2 && is_c1_control(text, at)) {
            append_hex(out, c);
            append_hex(out, static_cast<unsigned char>(text[at + 1]));
            at += 2;
            continue;
        }
        if (length > 1) {
            out.append(text, at, length);
            at += length;
            continue;
        }
        switch (c) {
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        case '\\':
        case '"':
            // Without surrounding quotes these two characters delimit nothing and stay as they
            // are.
            if (quoted)
                out += '\\';
            out += static_cast<char>(c);
            break;
        default:
            if (is_control(c))
                append_hex(out, c);
            else
                out += static_cast<char>(c);
        }
        ++at;
    }
    return out;
}

} // namespace

std::string shown_path(const std::string& path)
{
    // Quotes or backslashes alone do not trigger the quoting; such a path is shown unchanged.
    return needs_escapes(path) ? "\"" + escaped(path, true) + "\"" : path;
}

std::string one_line(const std::string& text)
{
    return needs_escapes(text) ? escaped(text, false) : text;
}

std::string terminal_text(const std::string& text)
{
    if (!needs_escapes(text))
        return text;
    std::string out;
    for (size_t start = 0; start < text.size();) {
        // Newlines and tabs are copied through while one_line escapes the pieces between them; a
        // carriage return is still escaped. Cutting there cannot split a character, since ASCII
        // bytes do not occur inside a multi-byte UTF-8 sequence.
        const size_t end = text.find_first_of("\n\t", start);
        const size_t stop = end == std::string::npos ? text.size() : end;
        out += one_line(text.substr(start, stop - start));
        if (end == std::string::npos)
            break;
        out += text[end];
        start = end + 1;
    }
    return out;
}

std::string with_stray_bytes_as(const std::string& text, char c)
{
    std::string out = text;
    for (size_t at = 0; at < out.size();) {
        const size_t length = utf8_length(out, at);
        // Replaces byte for byte, so the length in bytes stays the same: a truncated E2 82 becomes
        // two copies of `c`. The result is valid UTF-8 provided `c` is ASCII.
        if (length == 0)
            out[at++] = c;
        else
            at += length;
    }
    return out;
}

// Empty text passes, and so do control characters, which are valid UTF-8.
bool is_utf8(const std::string& text)
{
    for (size_t at = 0; at < text.size();) {
        const size_t length = utf8_length(text, at);
        if (length == 0)
            return false;
        at += length;
    }
    return true;
}

} // namespace zandrel_inspect
