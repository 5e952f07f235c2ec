// SPDX-License-Identifier: Apache-2.0
// Decoding an EEPROM image as a camera engineer hands it over: a raw binary
// dump read from the module, or a hex text dump of the same bytes.
//
// The functions take the file's bytes, never a path, and return either the
// image or a one-line reason. No exception leaves them (running out of memory
// becomes the reason "out of memory"), they never read outside
// [data, data + size), a null data counts as no bytes, and they keep no
// state, so any byte sequence is a valid argument and a fuzzer may call them
// directly. They depend on nothing but the C++ standard library.
//
// Format detection (detect_image_format) looks at the whole file:
//   - UTF-16 text (text_encoding.h: most 16-bit units ASCII, with or without
//     a byte order mark) is read as the same text in UTF-8, with a warning;
//     a fault in it (an unpaired surrogate, an odd last byte) refuses it.
//   - Text when at least three quarters of the bytes after an optional UTF-8
//     byte order mark are printable ASCII (0x20 .. 0x7E), white space (tab,
//     line feed, vertical tab, form feed, carriage return) or well-formed
//     UTF-8 sequences, and one of them is a hex digit. A real image is
//     nearly all other bytes (0xFF, 0x00, the high bytes of the lens-shading
//     gains), so it never reads as text, and a text dump with a few stray
//     bytes (a NUL at its end, binary bytes appended) is refused at the
//     first of them instead of being read as raw. Bytes from 0x80 on are
//     allowed inside '#' comments (UTF-8 text): from a '#' anywhere in hex
//     text, on lines that begin with '#' in the other formats.
//   - The text format is then told by its first lines: xxd (address of 8 or
//     more hex digits, ':', groups of hex digits, a character column; any
//     -g, -c, -u), hexdump -C (address, two spaces, pairs, "|chars|"), od
//     with any -A radix and -t x1, with or without -z (a zero address of 6
//     or 7 digits, then pairs, then ">chars<"), another address column
//     without ':' and hex pairs (hexdump -e '"%08_ax  " 16/1 "%02x " "\n"',
//     when the second line's address counts the first line's bytes), an
//     i2cdump table (a header line "0 1 2 ... f", rows "00:" with 16 pairs
//     and a character column, a power of two of complete 256-byte pages),
//     Intel HEX, S-records and xxd -i C arrays (record_formats.h). A '*'
//     line of hexdump -C or od repeats the line before it up to the next
//     address. Recognised and refused with the command to use instead:
//     hexdump's default output (16-bit words, byte order swapped), od's
//     output of words or of octal or decimal numbers with any -A (also
//     -A n: numbers in columns wider than a pair), and base64 text.
//     Anything else is plain hex text:
//   - Raw binary otherwise; an empty input counts as raw and is too short.
//
// Hex text grammar (decode_hex_text), line by line:
//   - '#' starts a comment that runs to the end of the line.
//   - An optional address column first: hex digits (an optional 0x prefix)
//     followed directly by ':', e.g. "0040:" or "0x0040:". The address must
//     equal the number of bytes decoded before it, so gaps, overlaps and
//     lines out of order are refused instead of shifting every later value.
//   - Then byte tokens separated by white space or commas. A token is either
//     0x/0X followed by exactly two hex digits ("0x4F"), or an even number of
//     hex digits, read two at a time in order ("4F", "4f00ff", as xxd -p
//     writes). Upper and lower case are both accepted.
//   - Lines without an address column hold as many bytes as the first of
//     them, but the last, which may hold fewer: a line cut short or lost
//     from the middle is refused, since nothing else would tell.
//   Errors name the line and column (both counted from 1) and the offending
//   text, e.g. "hex text line 3, column 7: 'g' is not a hex digit".
//
// Size check (parse_eeprom_image): the image must hold at least
// kMinImageBytes, the last byte the plug-in reads being byte 4287; longer
// images are kept whole (the plug-in ignores the rest); when the part's size
// is given, the image must be exactly that long, in every format. No dump
// may decode to more than kMaxImageBytes. A dump whose bytes are not a whole
// number of 64-byte EEPROM pages is refused (a line lost on its way); a raw
// image, which is what was read from the part, gets a warning then, and when
// every line feed in it follows a carriage return: the mark of a copy
// through a terminal (adb shell cat), which turns each LF into CR LF.
#ifndef ZANDREL_INSPECT_INPUT_IMAGE_INPUT_H
#define ZANDREL_INSPECT_INPUT_IMAGE_INPUT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "zandrel_eeprom_map.h"

namespace zandrel_inspect {

// The smallest image the plug-in may be given.
constexpr size_t kMinImageBytes = EEPROM_MIN_SIZE;

// The largest image a dump may give: far beyond any EEPROM part, and a
// bound on what a '*' line may repeat up to.
constexpr size_t kMaxImageBytes = 16u << 20;

// The size of an EEPROM page; parts are a whole number of them.
constexpr size_t kEepromPageBytes = 64;

enum class ImageFormat {
    Raw,
    HexText,
    Xxd,
    HexdumpCanonical,
    OdBytes,
    I2cdump,
    AddressedHex, // an address column without ':', then hex bytes (hexdump -e)
    IntelHex,
    SRecord,
    CArray, // xxd -i
    // Recognised, never read:
    HexdumpWords,
    OdWords,
    Base64,
};

// "raw binary", "hex text", "xxd", "hexdump -C", "od -t x1", "i2cdump",
// "address and hex bytes", "Intel HEX", "S-record", "xxd -i C array",
// "hexdump (16-bit words)", "od (words)", "base64"; as named in every output.
const char* image_format_name(ImageFormat format);

ImageFormat detect_image_format(const uint8_t* data, size_t size);

struct HexDecodeResult {
    bool ok = false;
    std::vector<uint8_t> bytes; // the decoded bytes when ok
    std::string error;          // one line, without a file name, when not ok
};

// Decodes hex text by the grammar above. No size check.
HexDecodeResult decode_hex_text(const uint8_t* data, size_t size);

struct ImageParseResult {
    bool ok = false;
    ImageFormat format = ImageFormat::Raw; // as detected, also when not ok
    std::vector<uint8_t> bytes;            // the image when ok
    std::string error;                     // one line, without a file name, when not ok
    std::vector<std::string> warnings;     // one line each, when ok
};

// Detects the format and decodes a text dump; no size check.
ImageParseResult decode_image(const uint8_t* data, size_t size);

// decode_image, then the size check; `expected_bytes` is the size of the
// part, 0 when any size will do. A short image gives e.g. "image is 4000
// bytes long (raw binary); it must hold at least 4288 bytes".
ImageParseResult parse_eeprom_image(const uint8_t* data, size_t size, size_t expected_bytes = 0);

// What a file found in a lot folder is when it is no EEPROM image in any
// format, but something that lies beside images ("text, not a dump" for a
// README or a CSV, "a PNG picture", ...); null when it may be an image or a
// broken dump of one. Told by the signature of another kind of file, or by
// text whose first line with content is no line of bytes.
const char* foreign_file_kind(const uint8_t* data, size_t size);

} // namespace zandrel_inspect

#endif
