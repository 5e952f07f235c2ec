// SPDX-License-Identifier: Apache-2.0
// Fuzz target: the inspection tool's reader of EEPROM dumps, raw binary and
// the text dumps (hex text, xxd, hexdump -C, od, i2cdump, Intel HEX,
// S-records, C arrays; in UTF-8 or UTF-16), on any bytes.
//
// The input is handed over exactly as long as it is (libFuzzer's copy ends
// where its allocation ends), so a read past it is caught. Checked for
// every input:
//   - the detected format is the one parse_eeprom_image reports, and, for
//     input that is not UTF-16, is raw binary exactly when fewer than three
//     quarters of the bytes after an optional byte order mark are printable
//     ASCII, white space or in well-formed UTF-8 sequences, or none of them
//     is a hex digit;
//   - UTF-16 input reads as its UTF-8 transcoding does (the same bytes, or
//     a refusal), with a warning that names the encoding;
//   - a raw image is kept byte for byte; an accepted hex text image is what
//     decode_hex_text gives for the same bytes;
//   - an accepted image holds at least kMinImageBytes; a refused one has
//     no bytes and a one-line reason.
// Then the input's first bytes are written out as hex text in one of the styles
// the grammar allows (chosen by the first byte: address columns with or
// without 0x, xxd -p runs, 0x tokens, commas, comments, CRLF, a byte order
// mark) and must decode to exactly those bytes; so must the same bytes as
// Intel HEX and as S-records, with records of a length and an address width
// the first byte chooses, and blanks after the lines.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "fuzz_support.h"
#include "input/image_input.h"
#include "input/text_encoding.h"

namespace {

using zandrel_inspect::decode_hex_text;
using zandrel_inspect::detect_image_format;
using zandrel_inspect::HexDecodeResult;
using zandrel_inspect::ImageFormat;
using zandrel_inspect::ImageParseResult;
using zandrel_inspect::kMinImageBytes;
using zandrel_inspect::parse_eeprom_image;

constexpr size_t kRenderedBytes = 300;

bool one_line(const std::string& text)
{
    return !text.empty() && text.find('\n') == std::string::npos;
}

// The length of the well-formed UTF-8 sequence of two or more bytes at p,
// from the code point it decodes to; 0 when there is none.
size_t utf8_length(const uint8_t* p, size_t n)
{
    size_t length = p[0] >= 0xF0 ? 4 : p[0] >= 0xE0 ? 3 : p[0] >= 0xC0 ? 2 : 0;
    if (length == 0 || p[0] >= 0xF8 || n < length)
        return 0;
    uint32_t code = p[0] & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        code = code << 6 | (p[i] & 0x3F);
    }
    const uint32_t smallest[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

// The raw-or-text rule, independently of the reader.
bool expected_raw(const uint8_t* data, size_t size)
{
    const size_t start = size >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF ? 3 : 0;
    size_t text = 0;
    bool digit = false;
    for (size_t i = start; i < size; ++i) {
        const uint8_t c = data[i];
        if ((c >= 0x20 && c <= 0x7E) || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r') {
            ++text;
            digit = digit || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        } else if (const size_t n = utf8_length(data + i, size - i)) {
            text += n;
            i += n - 1;
        }
    }
    return !digit || 4 * text < 3 * (size - start);
}

void append_hex(std::string& out, uint8_t byte, bool upper)
{
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    out += digits[byte >> 4];
    out += digits[byte & 15];
}

void append_address(std::string& out, size_t address, bool prefix)
{
    static const char kDigits[] = "0123456789abcdef";
    char buf[2 * sizeof(size_t) + 1];
    size_t n = 0;
    do {
        buf[n++] = kDigits[address & 15];
        address >>= 4;
    } while (address != 0);
    if (prefix)
        out += "0x";
    for (size_t i = 0; i < 4 - (n < 4 ? n : 4); ++i)
        out += '0';
    while (n > 0)
        out += buf[--n];
    out += ':';
}

// The bytes as hex text, in the style that `style` picks.
std::string render(const uint8_t* data, size_t size, uint8_t style)
{
    const bool upper = style & 0x01;
    const bool addresses = style & 0x02;
    const bool address_prefix = style & 0x04;
    const bool token_prefix = style & 0x08;      // "0x4f" tokens
    const bool runs = !token_prefix && (style & 0x10); // "4f00ff..." as xxd -p writes
    const bool commas = style & 0x20;
    const bool comments = style & 0x40;
    const bool crlf_and_bom = style & 0x80;
    const size_t per_line = 1 + (style % 29);

    std::string out;
    if (crlf_and_bom)
        out += "\xEF\xBB\xBF";
    if (comments)
        out += "# an EEPROM dump\n";
    for (size_t at = 0; at < size; at += per_line) {
        if (addresses) {
            append_address(out, at, address_prefix);
            out += ' ';
        }
        for (size_t i = at; i < size && i < at + per_line; ++i) {
            if (i > at && !runs)
                out += commas ? ", " : " ";
            if (token_prefix)
                out += upper ? "0X" : "0x";
            append_hex(out, data[i], upper);
        }
        if (comments)
            out += "  # bytes";
        out += crlf_and_bom ? "\r\n" : "\n";
    }
    return out;
}

// The bytes as Intel HEX (style even) or S-records (style odd), `per_record`
// bytes a record, as objcopy writes them.
std::string render_records(const uint8_t* data, size_t size, uint8_t style)
{
    const size_t per_record = 1 + (style >> 1) % 32;
    const bool intel = (style & 1) == 0;
    const size_t address_bytes = 2 + (style >> 6) % 3; // S1, S2 or S3
    std::string out;
    if (!intel)
        out += "S00600004844521B\n";
    for (size_t at = 0; at < size; at += per_record) {
        const size_t n = size - at < per_record ? size - at : per_record;
        std::vector<uint8_t> record;
        if (intel)
            record = {static_cast<uint8_t>(n), static_cast<uint8_t>(at >> 8), static_cast<uint8_t>(at), 0x00};
        else {
            record.push_back(static_cast<uint8_t>(address_bytes + n + 1));
            for (size_t i = address_bytes; i-- > 0;)
                record.push_back(static_cast<uint8_t>(at >> (8 * i)));
        }
        record.insert(record.end(), data + at, data + at + n);
        unsigned sum = 0;
        for (uint8_t b : record)
            sum += b;
        record.push_back(static_cast<uint8_t>(intel ? 0x100 - (sum & 0xFF) : ~sum));
        out += intel ? ":" : (address_bytes == 2 ? "S1" : address_bytes == 3 ? "S2" : "S3");
        for (uint8_t b : record)
            append_hex(out, b, style & 0x80);
        out += (style & 0x20) ? " \t\n" : "\n";
    }
    out += intel ? ":00000001FF\n" : "S9030000FC\n";
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const ImageFormat format = detect_image_format(data, size);
    const zandrel_inspect::TextEncoding encoding = zandrel_inspect::detect_text_encoding(data, size);
    const bool utf16 = encoding != zandrel_inspect::TextEncoding::Utf8;
    if (!utf16)
        ZFUZZ_CHECK((format == ImageFormat::Raw) == expected_raw(data, size));

    const ImageParseResult parsed = parse_eeprom_image(data, size);
    if (utf16) {
        std::string fault;
        const std::vector<uint8_t> text = zandrel_inspect::utf16_to_utf8(data, size, encoding, fault);
        const ImageParseResult same = parse_eeprom_image(text.data(), text.size());
        ZFUZZ_CHECK(format == same.format);
        ZFUZZ_CHECK(parsed.ok == (same.ok && fault.empty()));
        ZFUZZ_CHECK(parsed.bytes == same.bytes || !parsed.ok);
        if (parsed.ok)
            ZFUZZ_CHECK(!parsed.warnings.empty() &&
                        parsed.warnings[0].find(zandrel_inspect::text_encoding_name(encoding)) != std::string::npos);
    }
    ZFUZZ_CHECK(parsed.format == format);
    if (parsed.ok) {
        ZFUZZ_CHECK(parsed.error.empty());
        ZFUZZ_CHECK(parsed.bytes.size() >= kMinImageBytes);
    } else {
        ZFUZZ_CHECK(parsed.bytes.empty());
        ZFUZZ_CHECK(parsed.warnings.empty());
        ZFUZZ_CHECK(one_line(parsed.error));
    }
    for (const std::string& warning : parsed.warnings)
        ZFUZZ_CHECK(one_line(warning));
    if (utf16) {
        // Checked against its transcoding above.
    } else if (format == ImageFormat::Raw) {
        // Raw input is the image itself; only its length can refuse it.
        ZFUZZ_CHECK(parsed.ok == (size >= kMinImageBytes));
        if (parsed.ok)
            ZFUZZ_CHECK(parsed.bytes == std::vector<uint8_t>(data, data + size));
    } else {
        ZFUZZ_CHECK(parsed.warnings.empty());
        if (format == ImageFormat::HexdumpWords || format == ImageFormat::OdWords || format == ImageFormat::Base64)
            ZFUZZ_CHECK(!parsed.ok); // word dumps and base64 are refused, never read
        if (parsed.ok)
            ZFUZZ_CHECK(parsed.bytes.size() % zandrel_inspect::kEepromPageBytes == 0 &&
                        parsed.bytes.size() <= zandrel_inspect::kMaxImageBytes);
        if (format == ImageFormat::HexText && parsed.ok) {
            const HexDecodeResult hex = decode_hex_text(data, size);
            ZFUZZ_CHECK(hex.ok && hex.error.empty());
            ZFUZZ_CHECK(parsed.bytes == hex.bytes);
        }
    }

    // Any bytes, written as hex text, read back unchanged. The first few
    // hundred are enough for every style; a longer text only costs time.
    if (size > 0) {
        const size_t n = size - 1 < kRenderedBytes ? size - 1 : kRenderedBytes;
        const std::string text = render(data + 1, n, data[0]);
        const uint8_t* text_bytes = reinterpret_cast<const uint8_t*>(text.data());
        const HexDecodeResult decoded = decode_hex_text(text_bytes, text.size());
        if (!decoded.ok)
            fprintf(stderr, "rendered text refused: %s\n", decoded.error.c_str());
        ZFUZZ_CHECK(decoded.ok);
        ZFUZZ_CHECK(decoded.bytes == std::vector<uint8_t>(data + 1, data + 1 + n));
        if (n > 0)
            ZFUZZ_CHECK(detect_image_format(text_bytes, text.size()) == ImageFormat::HexText);

        const std::string records = render_records(data + 1, n, data[0]);
        const ImageParseResult loaded =
            zandrel_inspect::decode_image(reinterpret_cast<const uint8_t*>(records.data()), records.size());
        if (!loaded.ok)
            fprintf(stderr, "rendered records refused: %s\n", loaded.error.c_str());
        ZFUZZ_CHECK(loaded.ok);
        ZFUZZ_CHECK(loaded.format == ((data[0] & 1) == 0 ? ImageFormat::IntelHex : ImageFormat::SRecord));
        ZFUZZ_CHECK(loaded.bytes == std::vector<uint8_t>(data + 1, data + 1 + n));
    }
    return 0;
}
