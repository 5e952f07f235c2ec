// SPDX-License-Identifier: Apache-2.0
#include "input/dump_formats.h"

#include <cstdio>

#include "input/record_formats.h"

namespace zandrel_inspect {

bool is_hex_digit(uint8_t c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

unsigned hex_digit_value(uint8_t c)
{
    if (c >= '0' && c <= '9')
        return static_cast<unsigned>(c - '0');
    if (c >= 'a' && c <= 'f')
        return static_cast<unsigned>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F')
        return static_cast<unsigned>(c - 'A' + 10);
    return 99;
}

std::string address_gap_message(unsigned long long address, size_t bytes_before)
{
    char what[160];
    std::snprintf(what, sizeof what, "address 0x%llX does not follow the %zu bytes before it (expected 0x%zX)", address,
                  bytes_before, bytes_before);
    return what;
}

std::string line_error(ImageFormat format, size_t line_number, size_t column, const std::string& what)
{
    return std::string(image_format_name(format)) + " line " + std::to_string(line_number) + ", column " +
           std::to_string(column + 1) + ": " + what;
}

bool blank_or_comment(const TextLine& line)
{
    for (size_t i = 0; i < line.length; ++i)
        if (line.text[i] != ' ' && line.text[i] != '\t')
            return line.text[i] == '#';
    return true;
}

size_t trimmed_length(const TextLine& line)
{
    size_t n = line.length;
    while (n > 0 && (line.text[n - 1] == ' ' || line.text[n - 1] == '\t'))
        --n;
    return n;
}

namespace {

size_t hex_run(const TextLine& line, size_t from)
{
    size_t i = from;
    while (i < line.length && is_hex_digit(line.text[i]))
        ++i;
    return i - from;
}

size_t skip_spaces(const TextLine& line, size_t from)
{
    while (from < line.length && line.text[from] == ' ')
        ++from;
    return from;
}

// How xxd and hexdump -C show a byte in their character column; i2cdump
// shows 0x00 and 0xFF as '.' and other unprintable bytes as '?'.
char shown_as(uint8_t byte, ImageFormat format)
{
    if (byte >= 0x20 && byte <= 0x7E)
        return static_cast<char>(byte);
    if (format == ImageFormat::I2cdump && byte != 0x00 && byte != 0xFF)
        return '?';
    return '.';
}

// The first line with content from `index` on, or null.
const TextLine* content_line(const std::vector<TextLine>& lines, size_t& index)
{
    while (index < lines.size() && blank_or_comment(lines[index]))
        ++index;
    return index < lines.size() ? &lines[index] : nullptr;
}

bool all_zero(const TextLine& line, size_t length)
{
    for (size_t i = 0; i < length; ++i)
        if (line.text[i] != '0')
            return false;
    return true;
}

// The space-separated numbers after `from` (hex digits with an optional
// sign, as od writes them in every radix) up to the end of the line or an
// od -z character column ('>'): the width of each (0 for a signed one) and
// where each ends. False when anything else stands there.
bool numeric_tokens(const TextLine& line, size_t from, std::vector<size_t>& widths, std::vector<size_t>* ends = nullptr)
{
    size_t at = from;
    while (at < line.length) {
        if (line.text[at] != ' ')
            return false;
        at = skip_spaces(line, at);
        if (at >= line.length || line.text[at] == '>')
            return true;
        const bool sign = line.text[at] == '-' || line.text[at] == '+';
        const size_t n = hex_run(line, at + (sign ? 1 : 0));
        if (n == 0)
            return false;
        at += n + (sign ? 1 : 0);
        widths.push_back(sign ? 0 : n);
        if (ends != nullptr)
            ends->push_back(at);
    }
    return true;
}

// od -A n: no address, numbers right-aligned in columns of one width, e.g.
// " 177777 177777" or "     -1     -1". Pairs in columns of three
// (od -A n -t x1) are hex bytes and read as hex text.
bool is_unaddressed_od_numbers(const TextLine& line)
{
    std::vector<size_t> widths, ends;
    if (line.length == 0 || line.text[0] != ' ' || !numeric_tokens(line, 0, widths, &ends) || widths.size() < 2)
        return false;
    bool pairs = true;
    for (size_t w : widths)
        pairs = pairs && w == 2;
    const size_t column = ends[0];
    for (size_t k = 0; k < ends.size(); ++k)
        if (ends[k] != (k + 1) * column)
            return false;
    return !pairs && column >= 3;
}

// A line of base64 (as base64 and openssl write it, 64 or 76 characters):
// only its alphabet, '=' only at the end, and some character that no hex
// digit is.
bool is_base64_line(const TextLine& line)
{
    if (line.length < 16)
        return false;
    bool beyond_hex = false;
    for (size_t i = 0; i < line.length; ++i) {
        const uint8_t c = line.text[i];
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (c == '=') {
            for (size_t j = i; j < line.length; ++j)
                if (line.text[j] != '=')
                    return false;
            return beyond_hex || i > 0;
        }
        if (!letter && c != '+' && c != '/')
            return false;
        beyond_hex = beyond_hex || !is_hex_digit(c);
    }
    return beyond_hex;
}

bool is_i2cdump_header(const TextLine& line)
{
    static const char kHeader[] = "0  1  2  3  4  5  6  7  8  9  a  b  c  d  e  f";
    const size_t at = skip_spaces(line, 0);
    const size_t n = sizeof kHeader - 1;
    if (line.length - at < n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (line.text[at + i] != kHeader[i])
            return false;
    return true;
}

struct Reader {
    ImageFormat format;
    std::vector<uint8_t> bytes;
    std::string error;
    // The bytes of the last data line, which a '*' line repeats, and the
    // number of the '*' line when one waits for the next address.
    std::vector<uint8_t> last_line;
    size_t repeat_line = 0;

    bool fail(const TextLine& line, size_t column, const std::string& what)
    {
        error = line_error(format, line.number, column, what);
        return false;
    }

    bool read_address(const TextLine& line, size_t at, size_t digits, unsigned radix, unsigned long long& value)
    {
        value = 0;
        for (size_t i = 0; i < digits; ++i) {
            const unsigned d = hex_digit_value(line.text[at + i]);
            if (d >= radix) {
                char what[96];
                std::snprintf(what, sizeof what, "'%c' is not a digit of a base-%u address", line.text[at + i], radix);
                return fail(line, at + i, what);
            }
            if (value > (~0ull >> 5))
                return fail(line, at, "address is too large");
            value = value * radix + d;
        }
        return true;
    }

    // An address must be the count of bytes before it; after a '*' line the
    // line before the '*' is repeated up to it.
    bool check_address(const TextLine& line, size_t column, unsigned long long address)
    {
        if (address > kMaxImageBytes) {
            char what[128];
            std::snprintf(what, sizeof what, "address 0x%llX is beyond the largest image read (0x%zX bytes)", address,
                          kMaxImageBytes);
            return fail(line, column, what);
        }
        if (repeat_line != 0) {
            repeat_line = 0;
            if (address < bytes.size() || last_line.empty() || (address - bytes.size()) % last_line.size() != 0) {
                char what[160];
                std::snprintf(what, sizeof what,
                              "address 0x%llX cannot end the '*' line before it: it repeats %zu-byte lines from 0x%zX",
                              address, last_line.size(), bytes.size());
                return fail(line, column, what);
            }
            while (bytes.size() < address)
                bytes.insert(bytes.end(), last_line.begin(), last_line.end());
        }
        if (address != bytes.size())
            return fail(line, column, address_gap_message(address, bytes.size()));
        return true;
    }

    bool repeat_marker(const TextLine& line)
    {
        if (last_line.empty())
            return fail(line, 0, "a '*' line with no line before it to repeat");
        repeat_line = line.number;
        return true;
    }

    bool finish(const std::vector<TextLine>& lines)
    {
        if (repeat_line != 0)
            return fail(lines[repeat_line - 1], 0, "the '*' line is not followed by the address that ends it");
        return true;
    }

    // Pairs separated by spaces from `at`; stops before two spaces when
    // `stop_at_gap` (xxd, i2cdump, where the character column follows) and at
    // `column_mark`, which opens the character column ('|' of hexdump -C,
    // '>' of od -z).
    bool read_pairs(const TextLine& line, size_t& at, std::vector<uint8_t>& out, bool stop_at_gap, char column_mark)
    {
        while (at < line.length) {
            if (line.text[at] != ' ')
                return fail(line, at, "expected a space between bytes");
            size_t next = at + 1;
            if (stop_at_gap && next < line.length && line.text[next] == ' ')
                return true;
            next = skip_spaces(line, next);
            if (next >= line.length || line.text[next] == column_mark)
                return true;
            const size_t n = hex_run(line, next);
            if (n != 2) {
                if (n == 0) {
                    char what[64];
                    std::snprintf(what, sizeof what, "'%c' is not a hex digit", line.text[next]);
                    return fail(line, next, what);
                }
                return fail(line, next,
                            "'" + std::string(line.text + next, line.text + next + n) +
                                "' is not a byte: a byte is two hex digits");
            }
            out.push_back(static_cast<uint8_t>(hex_digit_value(line.text[next]) * 16 + hex_digit_value(line.text[next + 1])));
            at = next + 2;
        }
        return true;
    }

    bool check_characters(const TextLine& line, size_t at, const std::vector<uint8_t>& shown)
    {
        for (size_t i = 0; i < shown.size(); ++i) {
            const char expected = shown_as(shown[i], format);
            if (at + i >= line.length || static_cast<char>(line.text[at + i]) != expected) {
                char what[128];
                std::snprintf(what, sizeof what,
                              "the character column does not show byte %zu of the line (0x%02X, shown as '%c')", i + 1,
                              static_cast<unsigned>(shown[i]), expected);
                return fail(line, at + i, what);
            }
        }
        if (at + shown.size() != line.length)
            return fail(line, at + shown.size(), "the character column is longer than the bytes of the line");
        return true;
    }

    // Where the character column of `shown` ends, when it follows the bytes
    // that end at `at` after at least `gap` spaces: blanks after it are
    // dropped, but not the spaces that it shows itself (bytes 0x20 at the end
    // of the line).
    size_t column_end(const TextLine& line, size_t at, size_t gap, const std::vector<uint8_t>& shown) const
    {
        size_t spaces_shown = 0;
        while (spaces_shown < shown.size() && shown[shown.size() - 1 - spaces_shown] == 0x20)
            ++spaces_shown;
        size_t end = trimmed_length(line) + spaces_shown;
        if (end < at + gap + shown.size())
            end = at + gap + shown.size();
        return end < line.length ? end : line.length;
    }

    void take(const std::vector<uint8_t>& line_bytes)
    {
        bytes.insert(bytes.end(), line_bytes.begin(), line_bytes.end());
        last_line = line_bytes;
    }

    // 00000010: 4f00 ff12 ...  O...
    bool xxd_line(const TextLine& line)
    {
        const size_t digits = hex_run(line, 0);
        if (digits == 0 || digits >= line.length || line.text[digits] != ':')
            return fail(line, 0, "expected an address such as 00000010: at the start of the line");
        unsigned long long address = 0;
        if (!read_address(line, 0, digits, 16, address) || !check_address(line, 0, address))
            return false;
        std::vector<uint8_t> line_bytes;
        size_t at = digits + 1;
        // Groups of any even width (-g), single spaces between them.
        while (at + 1 < line.length && line.text[at] == ' ' && line.text[at + 1] != ' ') {
            ++at;
            const size_t n = hex_run(line, at);
            if (n == 0 || n % 2 != 0)
                return fail(line, at + n, n == 0 ? "expected a group of hex digits" : "odd number of hex digits in a group");
            for (size_t i = 0; i < n; i += 2)
                line_bytes.push_back(
                    static_cast<uint8_t>(hex_digit_value(line.text[at + i]) * 16 + hex_digit_value(line.text[at + i + 1])));
            at += n;
        }
        if (line_bytes.empty())
            return fail(line, at, "a line with an address but no bytes");
        // The character column is the last characters of the line, one per
        // byte, before any blanks at its end.
        const TextLine shown{line.text, column_end(line, at, 2, line_bytes), line.number};
        if (shown.length < at + 2 + line_bytes.size())
            return fail(line, at, "the character column is missing or shorter than the bytes of the line");
        const size_t chars = shown.length - line_bytes.size();
        for (size_t i = at; i < chars; ++i)
            if (line.text[i] != ' ')
                return fail(line, i, "the character column is longer than the bytes of the line");
        if (!check_characters(shown, chars, line_bytes))
            return false;
        take(line_bytes);
        return true;
    }

    // 00000010  4f ff ff ff ff ff ff ff  ff ff ff ff ff ff ff ff  |O...............|
    // A '*' line repeats; the last line is the address after the last byte.
    bool hexdump_line(const TextLine& given)
    {
        const TextLine line{given.text, trimmed_length(given), given.number};
        if (line.length == 1 && line.text[0] == '*')
            return repeat_marker(line);
        const size_t digits = hex_run(line, 0);
        if (digits == 0)
            return fail(line, 0, "expected an address of hex digits at the start of the line");
        unsigned long long address = 0;
        if (!read_address(line, 0, digits, 16, address) || !check_address(line, 0, address))
            return false;
        if (digits == line.length)
            return true;
        std::vector<uint8_t> line_bytes;
        size_t at = digits;
        if (!read_pairs(line, at, line_bytes, false, '|'))
            return false;
        at = skip_spaces(line, at);
        if (at >= line.length || line.text[at] != '|' || line.text[line.length - 1] != '|')
            return fail(line, at, "expected the character column between '|' marks");
        const TextLine inner{line.text, line.length - 1, line.number};
        if (!check_characters(inner, at + 1, line_bytes))
            return false;
        take(line_bytes);
        return true;
    }

    // 000010 4f ff ...  (the address in the radix of -A), and od -z's
    // character column between '>' and '<' after the bytes.
    bool od_line(const TextLine& given, unsigned radix)
    {
        const TextLine line{given.text, trimmed_length(given), given.number};
        if (line.length == 1 && line.text[0] == '*')
            return repeat_marker(line);
        size_t digits = hex_run(line, 0);
        if (digits == 0)
            return fail(line, 0, "expected an address at the start of the line");
        unsigned long long address = 0;
        if (!read_address(line, 0, digits, radix, address) || !check_address(line, 0, address))
            return false;
        std::vector<uint8_t> line_bytes;
        size_t at = digits;
        if (!read_pairs(line, at, line_bytes, false, '>'))
            return false;
        if (at < line.length) {
            at = skip_spaces(line, at);
            if (line.length - at < 2 || line.text[at] != '>' || line.text[line.length - 1] != '<')
                return fail(line, at, "unexpected text after the bytes");
            const TextLine inner{line.text, line.length - 1, line.number};
            if (!check_characters(inner, at + 1, line_bytes))
                return false;
        }
        if (!line_bytes.empty())
            take(line_bytes);
        return true;
    }

    // 00: 4f ff ff ...    O...  with rows 00 .. f0 on each 256-byte page.
    bool i2cdump_line(const TextLine& line, size_t& page_bytes)
    {
        if (is_i2cdump_header(line)) {
            if (page_bytes % 256 != 0)
                return fail(line, 0, "a new page begins before the page above it is complete");
            return true;
        }
        if (line.length < 3 || hex_run(line, 0) != 2 || line.text[2] != ':')
            return fail(line, 0, "expected a row such as 10: at the start of the line");
        unsigned long long row = 0;
        read_address(line, 0, 2, 16, row);
        if (row == 0 && page_bytes == 256)
            page_bytes = 0;
        if (row != page_bytes) {
            char what[128];
            std::snprintf(what, sizeof what, "row %02llx does not follow the %zu bytes of the page before it (expected %02zx)",
                          row, page_bytes, page_bytes);
            return fail(line, 0, what);
        }
        std::vector<uint8_t> line_bytes;
        size_t at = 3;
        for (int i = 0; i < 16; ++i) {
            if (at + 3 > line.length || line.text[at] != ' ')
                return fail(line, at, "a row holds 16 bytes");
            const uint8_t hi = line.text[at + 1], lo = line.text[at + 2];
            if ((hi == 'X' && lo == 'X'))
                return fail(line, at + 1, "XX: i2cdump could not read this byte");
            if (!is_hex_digit(hi) || !is_hex_digit(lo))
                return fail(line, at + 1, "expected two hex digits");
            line_bytes.push_back(static_cast<uint8_t>(hex_digit_value(hi) * 16 + hex_digit_value(lo)));
            at += 3;
        }
        // The character column: the last 16 characters, after spaces.
        const TextLine shown{line.text, column_end(line, at, 1, line_bytes), line.number};
        if (shown.length < at + 1 + 16)
            return fail(line, at, "expected the character column after the 16 bytes");
        const size_t start = shown.length - 16;
        for (size_t i = at; i < start; ++i)
            if (line.text[i] != ' ')
                return fail(line, i, "expected the character column after the 16 bytes");
        if (!check_characters(shown, start, line_bytes))
            return false;
        page_bytes += 16;
        take(line_bytes);
        return true;
    }
};

// The command that writes a dump this tool reads, for the refusals.
const char kUseInstead[] = "dump the EEPROM with `xxd FILE`, `hexdump -C FILE` or `od -A x -t x1 -v FILE` instead";

// Runs `read_line` over every line with content, then checks the end.
template <typename ReadLine>
DumpDecodeResult decode_lines(Reader& reader, const std::vector<TextLine>& lines, ReadLine read_line)
{
    DumpDecodeResult result;
    for (const TextLine& line : lines)
        if (!blank_or_comment(line) && !read_line(line)) {
            result.error = reader.error;
            return result;
        }
    if (!reader.finish(lines)) {
        result.error = reader.error;
        return result;
    }
    result.ok = true;
    result.bytes = std::move(reader.bytes);
    return result;
}

} // namespace

std::vector<TextLine> split_lines(const uint8_t* data, size_t size, size_t max_lines)
{
    std::vector<TextLine> lines;
    size_t start = size >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF ? 3 : 0;
    size_t number = 1;
    while (lines.size() < max_lines && (start < size || (start == size && lines.empty() && size > 0))) {
        size_t end = start;
        while (end < size && data[end] != '\n')
            ++end;
        size_t length = end - start;
        if (length > 0 && data[start + length - 1] == '\r')
            --length;
        lines.push_back(TextLine{data + start, length, number++});
        start = end + 1;
    }
    return lines;
}

ImageFormat classify_text_dump(const std::vector<TextLine>& lines)
{
    size_t index = 0;
    const TextLine* first = content_line(lines, index);
    if (first == nullptr)
        return ImageFormat::HexText;
    ++index;
    const TextLine* second = content_line(lines, index);
    const TextLine line{first->text, trimmed_length(*first), first->number};
    if (is_i2cdump_header(line))
        return ImageFormat::I2cdump;
    const ImageFormat record = classify_record_text(line);
    if (record != ImageFormat::HexText)
        return record;
    if (is_base64_line(line))
        return ImageFormat::Base64;
    if (is_unaddressed_od_numbers(line))
        return ImageFormat::OdWords;
    const size_t digits = hex_run(line, 0);
    if (digits == 0 || digits >= line.length)
        return ImageFormat::HexText;
    const uint8_t after = line.text[digits];
    // xxd: "00000000: " and a character column after two spaces.
    if (digits >= 8 && after == ':') {
        for (size_t i = digits + 1; i + 1 < line.length; ++i)
            if (line.text[i] == ' ' && line.text[i + 1] == ' ')
                return ImageFormat::Xxd;
        return ImageFormat::HexText;
    }
    if (after != ' ' || !all_zero(line, digits))
        return ImageFormat::HexText;
    // hexdump -C: "00000000  4f ff ... |O..|".
    if (digits == 8 && line.length > 10 && line.text[9] == ' ') {
        for (size_t i = 10; i < line.length; ++i)
            if (line.text[i] == '|')
                return ImageFormat::HexdumpCanonical;
    }
    std::vector<size_t> widths;
    if (!numeric_tokens(line, digits, widths) || widths.empty())
        return ImageFormat::HexText;
    bool pairs = true, words = true;
    for (size_t w : widths) {
        pairs = pairs && w == 2;
        words = words && w == 4;
    }
    const bool starred = second != nullptr && second->length >= 1 && second->text[0] == '*';
    if (digits != 6 && digits != 7) {
        // Another program's address column (hexdump -e '"%08_ax  " 16/1
        // "%02x " "\n"'): taken as one only when the next line's address
        // counts the bytes of the first, in hex, decimal or octal, since
        // "0000 4f 00" may as well be hex text that begins with two zeros.
        if (!pairs || digits < 4)
            return ImageFormat::HexText;
        if (second == nullptr || starred)
            return ImageFormat::AddressedHex;
        if (hex_run(*second, 0) != digits)
            return ImageFormat::HexText;
        for (unsigned radix : {16u, 10u, 8u}) {
            unsigned long long value = 0;
            bool ok = true;
            for (size_t i = 0; i < digits && ok; ++i) {
                const unsigned d = hex_digit_value(second->text[i]);
                ok = d < radix;
                value = value * radix + d;
            }
            if (ok && value == widths.size())
                return ImageFormat::AddressedHex;
        }
        return ImageFormat::HexText;
    }
    // od and hexdump's default: a zero address of 6 or 7 digits, then a
    // line that begins with an address as wide, or '*'.
    if (second != nullptr && !starred && hex_run(*second, 0) != digits)
        return ImageFormat::HexText;
    if (pairs)
        return ImageFormat::OdBytes;
    if (words && digits == 7)
        return ImageFormat::HexdumpWords;
    return ImageFormat::OdWords;
}

DumpDecodeResult decode_line_dump(ImageFormat format, const std::vector<TextLine>& lines)
{
    DumpDecodeResult result;
    size_t index = 0;
    const TextLine* first = content_line(lines, index);
    if (first == nullptr)
        return result;
    Reader reader{format, {}, {}, {}, 0};
    switch (format) {
    case ImageFormat::HexdumpWords:
        reader.fail(*first, 8,
                    "this is hexdump's default output: 16-bit words with the two bytes of each swapped on a "
                    "little-endian machine; " + std::string(kUseInstead));
        result.error = reader.error;
        return result;
    case ImageFormat::OdWords:
        if (first->length > 0 && first->text[0] == ' ')
            reader.fail(*first, skip_spaces(*first, 0),
                        "this is od's output without addresses (-A n) of words or of octal or decimal numbers, not "
                        "single hex bytes; " + std::string(kUseInstead));
        else
            reader.fail(*first, hex_run(*first, 0) + 1,
                        "this is od's output of words (its default is octal 2-byte words), not single bytes; " +
                            std::string(kUseInstead));
        result.error = reader.error;
        return result;
    case ImageFormat::Base64:
        reader.fail(*first, 0,
                    "this is base64 text, not a dump of hex bytes; decode it first with `base64 -d FILE > image.bin`");
        result.error = reader.error;
        return result;
    case ImageFormat::OdBytes:
    case ImageFormat::AddressedHex: {
        // The address radix: GNU od writes 6 digits for hex (-A x), 7 for
        // octal and decimal; hexdump -e writes what its format says. The
        // radix that makes every address follow its bytes is the one; when
        // none does, the error is the first radix's.
        const unsigned radices_hex[] = {16, 8, 10};
        const unsigned radices_od[] = {8, 10, 16};
        const unsigned* radices = hex_run(*first, 0) == 7 ? radices_od : radices_hex;
        DumpDecodeResult first_try;
        for (int i = 0; i < 3; ++i) {
            Reader od{format, {}, {}, {}, 0};
            DumpDecodeResult attempt =
                decode_lines(od, lines, [&](const TextLine& line) { return od.od_line(line, radices[i]); });
            if (attempt.ok)
                return attempt;
            if (i == 0)
                first_try = attempt;
        }
        return first_try;
    }
    case ImageFormat::I2cdump: {
        size_t page_bytes = 0;
        const TextLine* last = first;
        result = decode_lines(reader, lines, [&](const TextLine& line) {
            last = &line;
            return reader.i2cdump_line(line, page_bytes);
        });
        // i2cdump shows one 256-byte page of a chip address at a time, and
        // nothing in a page tells which one it is: a page that is cut short
        // or one lost between two others would shift every later byte.
        // Parts hold a power of two of them.
        const size_t pages = result.bytes.size() / 256;
        if (result.ok && (result.bytes.size() % 256 != 0 || (pages & (pages - 1)) != 0)) {
            char what[224];
            if (result.bytes.size() % 256 != 0)
                std::snprintf(what, sizeof what, "the last page ends after %zu of its 256 bytes",
                              result.bytes.size() % 256);
            else
                std::snprintf(what, sizeof what,
                              "the dump holds %zu pages of 256 bytes; an EEPROM holds a power of two of them, so a "
                              "page is missing or doubled",
                              pages);
            result = DumpDecodeResult();
            result.error = line_error(format, last->number, 0, what);
        }
        return result;
    }
    default:
        break;
    }
    return decode_lines(reader, lines, [&](const TextLine& line) {
        if (format == ImageFormat::Xxd)
            return reader.xxd_line(line);
        return reader.hexdump_line(line);
    });
}

} // namespace zandrel_inspect
