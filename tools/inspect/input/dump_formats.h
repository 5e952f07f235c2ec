// SPDX-License-Identifier: Apache-2.0
// The line-oriented dump formats that engineers paste EEPROM images in:
// xxd, hexdump -C, od -t x1 (with or without its -z character column),
// hexdump -e with an address column and hex bytes, and i2cdump tables; the
// word dumps that are refused (hexdump's default, od's default and any od
// output of words or octal or decimal numbers, with or without addresses);
// base64 text, refused with the command that decodes it. Used by the input
// library only; the public entry points are in image_input.h.
//
// Every reader takes the text split into lines, checks that each address is
// the number of bytes before it (so a lost, doubled or reordered line is
// refused instead of shifting every later value) and drops the address and
// character columns. A character column is compared with the bytes it shows,
// which catches a hand-edited hex field. Blanks at the end of a line and
// lines whose first character other than a blank is '#' (comments) are
// allowed in every format.
#ifndef ZANDREL_INSPECT_INPUT_DUMP_FORMATS_H
#define ZANDREL_INSPECT_INPUT_DUMP_FORMATS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "input/image_input.h"

namespace zandrel_inspect {

bool is_hex_digit(uint8_t c);
// 0 .. 15 for a hex digit, 99 for any other byte.
unsigned hex_digit_value(uint8_t c);

// The refusal of an address that is not the count of the bytes before it
// (a lost, doubled or reordered line), in every format that has addresses.
std::string address_gap_message(unsigned long long address, size_t bytes_before);

// "<format> line L, column C: what", the column counted from 0 in `column`.
std::string line_error(ImageFormat format, size_t line_number, size_t column, const std::string& what);

struct TextLine {
    const uint8_t* text; // without the line feed and a carriage return before it
    size_t length;
    size_t number; // counted from 1
};

// Splits after an optional UTF-8 byte order mark; at most max_lines.
std::vector<TextLine> split_lines(const uint8_t* data, size_t size, size_t max_lines = SIZE_MAX);

// A line with nothing to read: blanks only, or a '#' comment line.
bool blank_or_comment(const TextLine& line);

// The line's length without the blanks (spaces, tabs) at its end.
size_t trimmed_length(const TextLine& line);

// How many of the first lines classify_text_dump() looks at: the first two
// with content, after blank lines.
constexpr size_t kClassifyLines = 64;

// The format of a text dump, from its first lines: one of the line formats
// above, Intel HEX, S-record or a C array (record_formats.h), or HexText
// when none of them fits.
ImageFormat classify_text_dump(const std::vector<TextLine>& lines);

struct DumpDecodeResult {
    bool ok = false;
    std::vector<uint8_t> bytes;
    std::string error; // "<format> line L, column C: ..."
};

// Decodes one of Xxd, HexdumpCanonical, OdBytes, AddressedHex, I2cdump; the
// word formats and base64 are refused with the command to use instead.
DumpDecodeResult decode_line_dump(ImageFormat format, const std::vector<TextLine>& lines);

} // namespace zandrel_inspect

#endif
