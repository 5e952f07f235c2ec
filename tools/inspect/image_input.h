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
// Format detection (detect_image_format):
//   - Hex text when every byte is printable ASCII (0x20 .. 0x7E) or white
//     space (tab, line feed, vertical tab, form feed, carriage return) after
//     an optional UTF-8 byte order mark, and at least one byte is a hex digit.
//   - Raw binary otherwise. A real image always holds bytes outside that set
//     (0x00, 0xFF, the high bytes of the lens-shading gains), so a dump is
//     not mistaken for text; an empty input counts as raw and is too short.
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
//   Errors name the line and column (both counted from 1) and the offending
//   text, e.g. "hex text line 3, column 7: 'g' is not a hex digit".
//
// Size check (parse_eeprom_image): the image must hold at least
// kMinImageBytes, the last byte the plug-in reads being byte 4287; longer
// images are kept whole (the plug-in ignores the rest).
#ifndef ZANDREL_TOOLS_IMAGE_INPUT_H
#define ZANDREL_TOOLS_IMAGE_INPUT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zandrel_inspect {

// The smallest image the plug-in may be given (EEPROM_MIN_SIZE).
constexpr size_t kMinImageBytes = 4288;

enum class ImageFormat { Raw, HexText };

// "raw binary" or "hex text".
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
};

// Detects the format, decodes hex text, and checks the size. A short image
// gives e.g. "image is 4000 bytes long (raw binary); it must hold at least
// 4288 bytes".
ImageParseResult parse_eeprom_image(const uint8_t* data, size_t size);

} // namespace zandrel_inspect

#endif
