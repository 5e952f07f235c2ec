// SPDX-License-Identifier: Apache-2.0
// Fuzz target: the inspection tool's reader of EEPROM dumps, raw binary and
// the text dumps (hex text, xxd, hexdump -C, od, i2cdump), on any bytes.
//
// The input is handed over exactly as long as it is (libFuzzer's copy ends
// where its allocation ends), so a read past it is caught. Checked for
// every input:
//   - the detected format is the one parse_eeprom_image reports, and is raw
//     binary exactly when fewer than three quarters of the bytes after an
//     optional byte order mark are printable ASCII or white space, or none
//     of them is a hex digit;
//   - a raw image is kept byte for byte; an accepted hex text image is what
//     decode_hex_text gives for the same bytes;
//   - an accepted image holds at least kMinImageBytes; a refused one has
//     no bytes and a one-line reason.
// Then the input's first bytes are written out as hex text in one of the styles
// the grammar allows (chosen by the first byte: address columns with or
// without 0x, xxd -p runs, 0x tokens, commas, comments, CRLF, a byte order
// mark) and must decode to exactly those bytes.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "fuzz_support.h"
#include "image_input.h"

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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const ImageFormat format = detect_image_format(data, size);
    ZFUZZ_CHECK((format == ImageFormat::Raw) == expected_raw(data, size));

    const ImageParseResult parsed = parse_eeprom_image(data, size);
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
    if (format == ImageFormat::Raw) {
        // Raw input is the image itself; only its length can refuse it.
        ZFUZZ_CHECK(parsed.ok == (size >= kMinImageBytes));
        if (parsed.ok)
            ZFUZZ_CHECK(parsed.bytes == std::vector<uint8_t>(data, data + size));
    } else {
        ZFUZZ_CHECK(parsed.warnings.empty());
        if (format == ImageFormat::HexdumpWords || format == ImageFormat::OdWords)
            ZFUZZ_CHECK(!parsed.ok); // word dumps are refused, never read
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
    }
    return 0;
}
