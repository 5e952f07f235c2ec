// SPDX-License-Identifier: Apache-2.0
// The load-file formats that programmers and build steps write EEPROM
// contents in: Intel HEX (objcopy -O ihex), Motorola S-records
// (objcopy -O srec) and the C array of xxd -i. Used by the input library
// only; the public entry points are in image_input.h.
//
// As with the dumps, the image is the bytes from address 0 up, one after
// another: a record whose address is not the count of the bytes before it
// (a gap, an overlap, a record out of order) is refused, and so is a record
// whose checksum or length is wrong, a file without its end record (cut
// short), or anything after it. Intel HEX's segment (02) and linear (04)
// address records set the base of the addresses after them; its start
// address records (03, 05) and the S-record header (S0) say nothing about
// the image. An S-record count record (S5, S6) must count the data records
// before it. The C array's declared length (NAME_len = N) must be the count
// of its bytes.
#ifndef ZANDREL_INSPECT_INPUT_RECORD_FORMATS_H
#define ZANDREL_INSPECT_INPUT_RECORD_FORMATS_H

#include <vector>

#include "input/dump_formats.h"

namespace zandrel_inspect {

// IntelHex, SRecord or CArray when the first line with content (trimmed)
// begins as one, otherwise HexText.
ImageFormat classify_record_text(const TextLine& first);

// Decodes one of IntelHex, SRecord, CArray.
DumpDecodeResult decode_record_text(ImageFormat format, const std::vector<TextLine>& lines);

} // namespace zandrel_inspect

#endif
