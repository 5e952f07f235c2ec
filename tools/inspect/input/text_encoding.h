// SPDX-License-Identifier: Apache-2.0
// The encodings a text dump arrives in besides ASCII and UTF-8: UTF-16,
// which Windows PowerShell writes for `xxd image.bin > image.txt`
// (little-endian, with a byte order mark) and some editors save without a
// mark. Used by the input library only.
#ifndef ZANDREL_INSPECT_INPUT_TEXT_ENCODING_H
#define ZANDREL_INSPECT_INPUT_TEXT_ENCODING_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zandrel_inspect {

enum class TextEncoding { Utf8, Utf16Le, Utf16Be };

// "UTF-8", "UTF-16LE", "UTF-16BE".
const char* text_encoding_name(TextEncoding encoding);

// UTF-16 when at least three quarters of the 16-bit units after an optional
// byte order mark are ASCII text (printable or white space) in one byte
// order: every other byte a NUL. A byte order mark alone says nothing, since
// an image may begin FF FE; an EEPROM image, of 0xFF filler and gains, never
// has such NULs.
TextEncoding detect_text_encoding(const uint8_t* data, size_t size);

// UTF-16 as UTF-8, without the byte order mark. Always gives the text (an
// unpaired surrogate becomes U+FFFD, an odd last byte is dropped), and
// `error` the first such fault, or empty.
std::vector<uint8_t> utf16_to_utf8(const uint8_t* data, size_t size, TextEncoding encoding, std::string& error);

// 2, 3 or 4 when a well-formed UTF-8 sequence of that length starts at p
// (of n bytes), 0 otherwise.
size_t utf8_sequence_length(const uint8_t* p, size_t n);

} // namespace zandrel_inspect

#endif
