// SPDX-License-Identifier: Apache-2.0
#include "input/image_input.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "input/dump_formats.h"
#include "input/record_formats.h"
#include "input/text_encoding.h"

namespace zandrel_inspect {

namespace {

constexpr uint8_t kBom[3] = {0xEF, 0xBB, 0xBF};
constexpr char kOutOfMemory[] = "out of memory";

bool has_bom(const uint8_t* data, size_t size)
{
    return size >= 3 && data[0] == kBom[0] && data[1] == kBom[1] && data[2] == kBom[2];
}

bool is_space(uint8_t c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

bool is_text_byte(uint8_t c)
{
    return (c >= 0x20 && c <= 0x7E) || c == '\n' || is_space(c);
}

// Every byte text (UTF-8 sequences included), and at least one.
bool all_text(const uint8_t* data, size_t size)
{
    for (size_t i = 0; i < size; ++i)
        if (!is_text_byte(data[i])) {
            const size_t n = utf8_sequence_length(data + i, size - i);
            if (n == 0)
                return false;
            i += n - 1;
        }
    return size > 0;
}

bool is_separator(uint8_t c)
{
    return is_space(c) || c == ',';
}

// A character as it appears in a message: 'g', or byte 0x07 when it would
// not print.
std::string describe_char(uint8_t c)
{
    char buf[16];
    if (c >= 0x20 && c <= 0x7E && c != '\'')
        std::snprintf(buf, sizeof buf, "'%c'", static_cast<char>(c));
    else
        std::snprintf(buf, sizeof buf, "byte 0x%02X", static_cast<unsigned>(c));
    return buf;
}

// The token's text for a message, cut short so that one line stays one line.
std::string quote_token(const uint8_t* token, size_t length)
{
    constexpr size_t kMaxShown = 24;
    std::string text = "'";
    for (size_t i = 0; i < length && i < kMaxShown; ++i) {
        const uint8_t c = token[i];
        text += (c >= 0x20 && c <= 0x7E) ? static_cast<char>(c) : '?';
    }
    if (length > kMaxShown)
        text += "...";
    return text + "'";
}

std::string where(size_t line, size_t column)
{
    return "hex text line " + std::to_string(line) + ", column " + std::to_string(column) + ": ";
}

bool starts_with_0x(const uint8_t* token, size_t length)
{
    return length >= 2 && token[0] == '0' && (token[1] == 'x' || token[1] == 'X');
}

// Position of the first byte in token[from, length) that is not a hex digit,
// or length.
size_t first_non_hex(const uint8_t* token, size_t from, size_t length)
{
    size_t i = from;
    while (i < length && is_hex_digit(token[i]))
        ++i;
    return i;
}

struct Decoder {
    std::vector<uint8_t> bytes;
    std::string error;
    // Lines without an address column: the bytes of the first one, and the
    // one line that held fewer, which only the last line may.
    size_t line_bytes_start = 0;
    bool line_addressed = false;
    size_t width = 0, width_line = 0;
    size_t short_line = 0, short_bytes = 0;

    bool fail(size_t line, size_t column, const std::string& what)
    {
        error = where(line, column) + what;
        return false;
    }

    // "0040:" or "0x0040:" (colon included in length).
    bool address(const uint8_t* token, size_t length, size_t line, size_t column)
    {
        const size_t body_end = length - 1;
        const size_t start = starts_with_0x(token, body_end) ? 2 : 0;
        const size_t bad = first_non_hex(token, start, body_end);
        if (bad < body_end)
            return fail(line, column + bad,
                        describe_char(token[bad]) + " is not a hex digit (in address " + quote_token(token, length) + ")");
        if (start == body_end)
            return fail(line, column, "address " + quote_token(token, length) + " has no hex digits");
        // Leading zeros are fine; the value itself must stay small enough to
        // compare with a byte count.
        unsigned long long value = 0;
        for (size_t i = start; i < body_end; ++i) {
            if (value > (~0ull >> 4))
                return fail(line, column, "address " + quote_token(token, length) + " is too large");
            value = value * 16 + hex_digit_value(token[i]);
        }
        if (value != bytes.size())
            return fail(line, column, address_gap_message(value, bytes.size()));
        return true;
    }

    // Every line of bytes without addresses holds as many as the first one,
    // but the last: a line cut short or lost from the middle of a copy would
    // shift every later value, and nothing else tells.
    bool end_line(size_t line)
    {
        const size_t count = bytes.size() - line_bytes_start;
        const bool addressed = line_addressed;
        line_bytes_start = bytes.size();
        line_addressed = false;
        if (count == 0 || addressed)
            return true;
        if (short_line != 0) {
            error = "hex text line " + std::to_string(short_line) + " holds " + std::to_string(short_bytes) +
                    " bytes where line " + std::to_string(width_line) + " holds " + std::to_string(width) +
                    ", and more lines follow it: a line cut short in the middle of a dump shifts every later value";
            return false;
        }
        if (width == 0) {
            width = count;
            width_line = line;
        } else if (count > width) {
            error = "hex text line " + std::to_string(line) + " holds " + std::to_string(count) + " bytes where line " +
                    std::to_string(width_line) + " holds " + std::to_string(width) +
                    ": the lines of a dump are as long as one another";
            return false;
        } else if (count < width) {
            short_line = line;
            short_bytes = count;
        }
        return true;
    }

    bool byte_token(const uint8_t* token, size_t length, size_t line, size_t column)
    {
        // od -A n (no addresses) without -v squeezes repeated lines into '*'.
        if (length == 1 && token[0] == '*')
            return fail(line, column,
                        "'*' repeats the line before it (od or hexdump without -v), but without addresses "
                        "nothing says how often; dump with -v");
        if (starts_with_0x(token, length)) {
            const size_t bad = first_non_hex(token, 2, length);
            if (bad < length)
                return fail(line, column + bad,
                            describe_char(token[bad]) + " is not a hex digit (in " + quote_token(token, length) + ")");
            if (length != 4)
                return fail(line, column,
                            quote_token(token, length) + ": 0x must be followed by exactly two hex digits");
            bytes.push_back(static_cast<uint8_t>(hex_digit_value(token[2]) * 16 + hex_digit_value(token[3])));
            return true;
        }
        const size_t bad = first_non_hex(token, 0, length);
        if (bad < length) {
            if (token[bad] == ':')
                return fail(line, column + bad,
                            "':' may only end an address column at the start of a line (in " +
                                quote_token(token, length) + ")");
            return fail(line, column + bad,
                        describe_char(token[bad]) + " is not a hex digit (in " + quote_token(token, length) + ")");
        }
        if (length % 2 != 0)
            return fail(line, column, "odd number of hex digits in " + quote_token(token, length));
        for (size_t i = 0; i < length; i += 2)
            bytes.push_back(static_cast<uint8_t>(hex_digit_value(token[i]) * 16 + hex_digit_value(token[i + 1])));
        return true;
    }

    bool run(const uint8_t* data, size_t size)
    {
        size_t pos = has_bom(data, size) ? 3 : 0;
        size_t line = 1;
        size_t line_start = pos;
        bool first_on_line = true;
        while (pos < size) {
            const uint8_t c = data[pos];
            if (c == '\n') {
                if (!end_line(line))
                    return false;
                ++pos;
                ++line;
                line_start = pos;
                first_on_line = true;
                continue;
            }
            if (is_separator(c)) {
                ++pos;
                continue;
            }
            if (c == '#') {
                while (pos < size && data[pos] != '\n')
                    ++pos;
                continue;
            }
            size_t end = pos;
            while (end < size && data[end] != '\n' && data[end] != '#' && !is_separator(data[end]))
                ++end;
            const uint8_t* token = data + pos;
            const size_t length = end - pos;
            const size_t column = pos - line_start + 1;
            if (token[length - 1] == ':' && first_on_line) {
                if (!address(token, length, line, column))
                    return false;
                line_addressed = true;
            } else if (!byte_token(token, length, line, column)) {
                return false;
            }
            first_on_line = false;
            pos = end;
        }
        return end_line(line);
    }
};

// A text dump holds text only; the first byte that is not text is refused
// with its position (bytes from 0x80 on may stand in '#' comments of hex
// text, as UTF-8). False with the reason when there is one.
bool holds_text_only(const uint8_t* data, size_t size, ImageFormat format, std::string& error)
{
    size_t line = 1, line_start = has_bom(data, size) ? 3 : 0, count = 0, first = size;
    size_t first_line = 0, first_column = 0;
    bool comment = false, content = false;
    for (size_t i = line_start; i < size; ++i) {
        const uint8_t c = data[i];
        if (c == '\n') {
            ++line;
            line_start = i + 1;
            comment = content = false;
            continue;
        }
        // A comment runs from '#' anywhere in hex text, from a '#' that
        // begins a line in the others (their character columns show '#').
        comment = comment || (c == '#' && (format == ImageFormat::HexText || !content));
        content = content || (c != ' ' && c != '\t');
        if (is_text_byte(c) || (comment && c >= 0x80))
            continue;
        if (count++ == 0) {
            first = i;
            first_line = line;
            first_column = i - line_start + 1;
        }
    }
    if (count == 0)
        return true;
    char buf[256];
    std::snprintf(buf, sizeof buf,
                  "%s line %zu, column %zu: byte 0x%02X is not text, in a file that is otherwise a text dump "
                  "(%zu such byte%s, the first at offset %zu)",
                  image_format_name(format), first_line, first_column, static_cast<unsigned>(data[first]), count,
                  count == 1 ? "" : "s", first);
    error = buf;
    return false;
}

// The marks a raw image gets from a wrong copy: see the header.
std::vector<std::string> raw_image_warnings(const std::vector<uint8_t>& image)
{
    std::vector<std::string> warnings;
    size_t line_feeds = 0, after_cr = 0;
    const uint8_t* begin = image.data();
    const uint8_t* end = begin + image.size();
    for (const uint8_t* p = begin; p < end && (p = static_cast<const uint8_t*>(std::memchr(p, '\n', end - p))) != nullptr;
         ++p) {
        ++line_feeds;
        after_cr += p > begin && p[-1] == '\r';
    }
    char buf[320];
    if (line_feeds > 0 && after_cr == line_feeds) {
        std::snprintf(buf, sizeof buf,
                      "raw image looks copied through a terminal: each of its %zu line feeds follows a carriage "
                      "return, as a pty writes LF as CR LF (adb shell cat); pull it with `adb pull` or "
                      "`adb exec-out cat`",
                      line_feeds);
        warnings.push_back(buf);
    }
    if (image.size() % kEepromPageBytes != 0) {
        std::snprintf(buf, sizeof buf, "raw image is %zu bytes, not a whole number of %zu-byte EEPROM pages",
                      image.size(), kEepromPageBytes);
        warnings.push_back(buf);
    }
    return warnings;
}

// The format of bytes that are not UTF-16: see the header.
ImageFormat detect_utf8_format(const uint8_t* data, size_t size)
{
    // Each byte's part in the count, from a table: every unit of a lot
    // passes here, and an image is told only after a quarter of its bytes.
    enum : uint8_t { kOther, kText, kHexText, kLead };
    static const auto kClass = [] {
        std::array<uint8_t, 256> classes{};
        for (int c = 0; c < 256; ++c) {
            const uint8_t b = static_cast<uint8_t>(c);
            classes[b] = is_text_byte(b) ? (is_hex_digit(b) ? kHexText : kText) : b >= 0xC2 && b <= 0xF4 ? kLead : kOther;
        }
        return classes;
    }();
    const size_t start = has_bom(data, size) ? 3 : 0;
    size_t text = 0, other = 0;
    bool any_hex_digit = false;
    // Raw as soon as more than a quarter is not text: an image is told
    // after its first few kilobytes.
    for (size_t i = start; i < size && 4 * other <= size - start; ++i) {
        const uint8_t c = kClass[data[i]];
        if (c == kText || c == kHexText) {
            ++text;
            any_hex_digit = any_hex_digit || c == kHexText;
        } else if (const size_t n = c == kLead ? utf8_sequence_length(data + i, size - i) : 0) {
            text += n;
            i += n - 1;
        } else {
            ++other;
        }
    }
    // At least three quarters text: see the header.
    if (!any_hex_digit || 4 * text < 3 * (size - start))
        return ImageFormat::Raw;
    return classify_text_dump(split_lines(data, size, kClassifyLines));
}

// Detects and decodes bytes that are not UTF-16; no size check.
void decode_utf8_image(const uint8_t* data, size_t size, ImageParseResult& result)
{
    result.format = detect_utf8_format(data, size);
    if (result.format == ImageFormat::Raw) {
        result.bytes.assign(data, data + size);
        result.warnings = raw_image_warnings(result.bytes);
        result.ok = true;
        return;
    }
    if (!holds_text_only(data, size, result.format, result.error))
        return;
    if (result.format == ImageFormat::HexText) {
        HexDecodeResult hex = decode_hex_text(data, size);
        if (!hex.ok) {
            result.error = std::move(hex.error);
            return;
        }
        result.bytes = std::move(hex.bytes);
    } else {
        const std::vector<TextLine> lines = split_lines(data, size);
        DumpDecodeResult dump = result.format == ImageFormat::IntelHex || result.format == ImageFormat::SRecord ||
                                        result.format == ImageFormat::CArray
                                    ? decode_record_text(result.format, lines)
                                    : decode_line_dump(result.format, lines);
        if (!dump.ok) {
            result.error = std::move(dump.error);
            return;
        }
        result.bytes = std::move(dump.bytes);
    }
    // '*' lines repeat up to an address of at most kMaxImageBytes, and
    // the line after it may add to that.
    if (result.bytes.size() > kMaxImageBytes) {
        result.error = std::string(image_format_name(result.format)) + ": the dump gives " +
                       std::to_string(result.bytes.size()) + " bytes, more than the largest image read (" +
                       std::to_string(kMaxImageBytes) + " bytes)";
        result.bytes = std::vector<uint8_t>();
        return;
    }
    result.ok = true;
}

} // namespace

const char* image_format_name(ImageFormat format)
{
    switch (format) {
    case ImageFormat::Raw:
        return "raw binary";
    case ImageFormat::HexText:
        return "hex text";
    case ImageFormat::Xxd:
        return "xxd";
    case ImageFormat::HexdumpCanonical:
        return "hexdump -C";
    case ImageFormat::OdBytes:
        return "od -t x1";
    case ImageFormat::I2cdump:
        return "i2cdump";
    case ImageFormat::AddressedHex:
        return "address and hex bytes";
    case ImageFormat::IntelHex:
        return "Intel HEX";
    case ImageFormat::SRecord:
        return "S-record";
    case ImageFormat::CArray:
        return "xxd -i C array";
    case ImageFormat::Base64:
        return "base64";
    case ImageFormat::HexdumpWords:
        return "hexdump (16-bit words)";
    case ImageFormat::OdWords:
        return "od (words)";
    }
    return "unknown";
}

ImageFormat detect_image_format(const uint8_t* data, size_t size)
{
    if (data == nullptr)
        return ImageFormat::Raw;
    const TextEncoding encoding = detect_text_encoding(data, size);
    if (encoding != TextEncoding::Utf8) {
        try {
            std::string fault;
            const std::vector<uint8_t> text = utf16_to_utf8(data, size, encoding, fault);
            return detect_utf8_format(text.data(), text.size());
        } catch (...) {
            return ImageFormat::HexText; // out of memory: refused as text below
        }
    }
    return detect_utf8_format(data, size);
}

HexDecodeResult decode_hex_text(const uint8_t* data, size_t size)
{
    HexDecodeResult result;
    if (data == nullptr)
        size = 0;
    try {
        Decoder decoder;
        if (decoder.run(data, size)) {
            result.ok = true;
            result.bytes = std::move(decoder.bytes);
        } else {
            result.error = std::move(decoder.error);
        }
    } catch (...) {
        // Only allocation can fail here; the short literal fits in the
        // string's inline buffer, so assigning it allocates nothing.
        result = HexDecodeResult();
        result.error = kOutOfMemory;
    }
    return result;
}

ImageParseResult decode_image(const uint8_t* data, size_t size)
{
    ImageParseResult result;
    if (data == nullptr)
        size = 0;
    try {
        const TextEncoding encoding = detect_text_encoding(data, size);
        if (encoding == TextEncoding::Utf8) {
            decode_utf8_image(data, size, result);
        } else {
            std::string fault;
            const std::vector<uint8_t> text = utf16_to_utf8(data, size, encoding, fault);
            const std::string name = text_encoding_name(encoding);
            if (!fault.empty()) {
                result.format = detect_utf8_format(text.data(), text.size());
                result.error = name + " text: " + fault + ", not text";
            } else {
                decode_utf8_image(text.data(), text.size(), result);
                if (!result.ok)
                    result.error = name + " text: " + result.error;
                else
                    result.warnings.insert(result.warnings.begin(),
                                           "the dump is " + name +
                                               " text (as Windows PowerShell writes `xxd FILE > dump.txt`); read "
                                               "as the same text in UTF-8");
            }
        }
    } catch (...) {
        result.ok = false;
        result.bytes = std::vector<uint8_t>();
        result.warnings = std::vector<std::string>();
        result.error = kOutOfMemory;
        return result;
    }
    if (!result.ok) {
        result.bytes = std::vector<uint8_t>();
        result.warnings = std::vector<std::string>();
    }
    return result;
}

const char* foreign_file_kind(const uint8_t* data, size_t size)
{
    static const struct {
        const char* magic;
        size_t length;
        const char* kind;
    } kSignatures[] = {
        {"\x89PNG\r\n\x1A\n", 8, "a PNG picture"},
        {"PK\x03\x04", 4, "a ZIP archive"},
        {"\x1F\x8B", 2, "a gzip file"},
        {"\x7F" "ELF", 4, "an ELF file"},
        {"%PDF-", 5, "a PDF document"},
        {"\0\0\0\x01" "Bud1", 8, "a Finder .DS_Store file"},
    };
    if (data == nullptr)
        return nullptr;
    for (const auto& s : kSignatures)
        if (size >= s.length && std::memcmp(data, s.magic, s.length) == 0)
            return s.kind;
    try {
        if (detect_text_encoding(data, size) != TextEncoding::Utf8)
            return nullptr;
        const ImageFormat format = detect_utf8_format(data, size);
        // Text without one hex digit reads as raw bytes ("ok", a note of a
        // word or two): no dump either. An empty file is a unit whose dump
        // failed.
        if (format == ImageFormat::Raw)
            return all_text(data, size) ? "text, not a dump" : nullptr;
        if (format != ImageFormat::HexText)
            return nullptr;
        // Text whose first line is no line of hex bytes: prose, a CSV or
        // JSON file, a page. A hex dump that goes wrong further down is a dump.
        for (const TextLine& line : split_lines(data, size, kClassifyLines)) {
            if (blank_or_comment(line))
                continue;
            return decode_hex_text(line.text, line.length).ok ? nullptr : "text, not a dump";
        }
    } catch (...) {
        // Out of memory: a unit, refused as it is read.
    }
    return nullptr;
}

ImageParseResult parse_eeprom_image(const uint8_t* data, size_t size, size_t expected_bytes)
{
    ImageParseResult result = decode_image(data, size);
    if (!result.ok)
        return result;
    const size_t length = result.bytes.size();
    const char* const format = image_format_name(result.format);
    std::string error;
    try {
        if (length < kMinImageBytes)
            error = "image is " + std::to_string(length) + " bytes long (" + format + "); it must hold at least " +
                    std::to_string(kMinImageBytes) + " bytes";
        else if (expected_bytes != 0 && length != expected_bytes)
            error = "image is " + std::to_string(length) + " bytes long (" + format + "), not the " +
                    std::to_string(expected_bytes) + " bytes of the part ([image] bytes of the limits)";
        // A raw image is what was read from the part; a dump that is not
        // whole pages lost a line, or part of one, on its way.
        else if (result.format != ImageFormat::Raw && length % kEepromPageBytes != 0)
            error = "image is " + std::to_string(length) + " bytes long (" + format + "), not a whole number of " +
                    std::to_string(kEepromPageBytes) + "-byte EEPROM pages: a line of the dump is missing or cut short";
    } catch (...) {
        error = kOutOfMemory;
    }
    if (!error.empty()) {
        result.ok = false;
        result.bytes = std::vector<uint8_t>();
        result.warnings = std::vector<std::string>();
        result.error = std::move(error);
    }
    return result;
}

} // namespace zandrel_inspect
