// SPDX-License-Identifier: Apache-2.0
#include "input/record_formats.h"

#include <cstdio>
#include <cstring>

namespace zandrel_inspect {

namespace {

// The address bytes of each S-record type S0 .. S9; 0 for S4, which no
// program writes.
constexpr size_t kSrecordAddressBytes[10] = {2, 2, 3, 4, 0, 2, 3, 4, 3, 2};

std::string hex_text(unsigned long long value)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "0x%llX", value);
    return buf;
}

// The state of one decoding. `bytes` is both the image so far and, by its size, the only address
// the next data record may have. Nothing here empties it, so each file needs a reader of its own.
// A method that fails sets `error` and returns false, and its callers pass that on at once.
struct RecordReader {
    ImageFormat format;
    std::vector<uint8_t> bytes;
    std::string error;

    // Always false, so that a check can report and leave in one statement. The callers give
    // `column` as an index into line.text, from 0.
    bool fail(const TextLine& line, size_t column, const std::string& what)
    {
        error = line_error(format, line.number, column, what);
        return false;
    }

    // The hex pairs of a record from `from` to the end of the (trimmed) line.
    bool record_bytes(const TextLine& line, size_t from, std::vector<uint8_t>& out)
    {
        // The callers hand in the same vector for each record; clear() empties it but keeps its
        // memory.
        out.clear();
        for (size_t at = from; at < line.length; at += 2) {
            if (!is_hex_digit(line.text[at]))
                return fail(line, at, "'" + std::string(1, static_cast<char>(line.text[at])) + "' is not a hex digit");
            // Must come before the second digit is looked at, which would otherwise lie past the
            // end of the line.
            if (at + 1 >= line.length)
                return fail(line, at, "odd number of hex digits in the record");
            if (!is_hex_digit(line.text[at + 1]))
                return fail(line, at + 1,
                            "'" + std::string(1, static_cast<char>(line.text[at + 1])) + "' is not a hex digit");
            out.push_back(static_cast<uint8_t>(hex_digit_value(line.text[at]) * 16 + hex_digit_value(line.text[at + 1])));
        }
        return true;
    }

    // With 16 bytes held, a record at 0x10 is appended, one at 0x20 leaves a gap and one at 0x08
    // overlaps; both of these are refused. A record without data must have the right address too.
    bool data_at(const TextLine& line, unsigned long long address, const uint8_t* data, size_t length)
    {
        if (address != bytes.size())
            return fail(line, 0, address_gap_message(address, bytes.size()));
        if (bytes.size() + length > kMaxImageBytes)
            return fail(line, 0, "the records hold more than the largest image read (" + hex_text(kMaxImageBytes) +
                                     " bytes)");
        bytes.insert(bytes.end(), data, data + length);
        return true;
    }

    bool checksum_error(const TextLine& line, unsigned expected, unsigned found)
    {
        char what[128];
        std::snprintf(what, sizeof what, "checksum 0x%02X is wrong: the record's bytes give 0x%02X", found, expected);
        // The checksum is the last pair of the trimmed line, so the column is that of its first
        // digit.
        return fail(line, line.length - 2, what);
    }

    // Runs `read(line, is_end)` over every line with content, without the
    // blanks at its end; the record that sets is_end must come, and last.
    template <typename Read>
    bool records(const std::vector<TextLine>& lines, const char* end_name, const char* missing, Read read)
    {
        // Points at the element of `lines`, not at the trimmed copy below, which is gone after
        // each turn of the loop.
        const TextLine* end_record = nullptr;
        for (const TextLine& given : lines) {
            if (blank_or_comment(given))
                continue;
            // Shares the text and shortens only the length, so that record_bytes() does not take a
            // blank at the end for a bad digit.
            const TextLine line{given.text, trimmed_length(given), given.number};
            // Tested before read(), so a record after the end is refused whatever it holds, even a
            // second end record.
            if (end_record != nullptr)
                return fail(line, 0, std::string("a record after the ") + end_name + " record of line " +
                                         std::to_string(end_record->number));
            bool is_end = false;
            if (!read(line, is_end))
                return false;
            if (is_end)
                end_record = &given;
        }
        if (end_record == nullptr)
            return fail(lines.empty() ? TextLine{nullptr, 0, 1} : lines.back(), 0, missing);
        return true;
    }

    // :LLAAAATT<data>CC
    bool intel_hex(const std::vector<TextLine>& lines)
    {
        // Kept outside the lambda because an address record holds for all data records after it,
        // until the next address record.
        unsigned long long base = 0;
        std::vector<uint8_t> r;
        return records(lines, "end-of-file", "no end-of-file record (:00000001FF): the file is cut short",
                       [&](const TextLine& line, bool& is_end) {
            if (line.text[0] != ':')
                return fail(line, 0, "expected a record that begins with ':'");
            if (!record_bytes(line, 1, r))
                return false;
            // The count covers the data alone; the count itself, two address bytes, the type and
            // the checksum make the other five. ":00000001FF" gives 5 bytes with a count of 0,
            // which fits. The size is tested first, so r[0] is not read from an empty record.
            if (r.size() < 5 || r.size() != r[0] + 5u)
                return fail(line, 1, "the record's length " + std::to_string(r.empty() ? 0 : r[0]) +
                                         " does not match its " + std::to_string(r.size() < 5 ? 0 : r.size() - 5) +
                                         " data bytes");
            unsigned sum = 0;
            for (size_t i = 0; i + 1 < r.size(); ++i)
                sum += r[i];
            // The checksum brings the sum of all bytes to 0 modulo 256. For ":00000001FF" the sum
            // is 1, and 0x100 - 1 gives 0xFF. The outer mask matters when the sum's low byte is 0:
            // 0x100 becomes 0x00.
            const unsigned expected = (0x100 - (sum & 0xFF)) & 0xFF;
            if (expected != r.back())
                return checksum_error(line, expected, r.back());
            const unsigned offset = r[1] * 256u + r[2];
            const uint8_t type = r[3];
            const size_t length = r[0];
            switch (type) {
            case 0x00:
                if (!data_at(line, base + offset, r.data() + 4, length))
                    return false;
                break;
            case 0x01:
                is_end = true;
                break;
            case 0x02:
            case 0x04:
                if (length != 2)
                    return fail(line, 1, "an address record holds 2 bytes");
                // Type 02 counts in units of 16 bytes, type 04 gives the upper 16 bits. Data bytes
                // 10 00 in a type 02 record and 00 01 in a type 04 record both give a base of
                // 0x10000.
                base = (r[4] * 256ull + r[5]) << (type == 0x02 ? 4 : 16);
                break;
            case 0x03:
            case 0x05:
                break; // where a program starts: nothing of the image
            default:
                // Column 7 is where the type stands: the colon, two digits of count and four of
                // address come before it.
                return fail(line, 7, "record type " + hex_text(type) + " is none of Intel HEX's (00 .. 05)");
            }
            return true;
        });
    }

    // S<type><count><address><data><checksum>
    bool srecord(const std::vector<TextLine>& lines)
    {
        // Counts the S1 to S3 records taken so far, for comparison with a count record.
        size_t data_records = 0;
        std::vector<uint8_t> r;
        return records(lines, "termination", "no termination record (S7, S8 or S9): the file is cut short",
                       [&](const TextLine& line, bool& is_end) {
            if (line.length < 2 || line.text[0] != 'S' || line.text[1] < '0' || line.text[1] > '9')
                return fail(line, 0, "expected a record that begins with S0 .. S9");
            const int type = line.text[1] - '0';
            const size_t address_bytes = kSrecordAddressBytes[type];
            if (address_bytes == 0)
                return fail(line, 1, "S4 is no S-record type");
            if (!record_bytes(line, 2, r))
                return false;
            // The count covers address, data and checksum, but not itself. An S1 record with 16
            // data bytes has the count 2 + 16 + 1 = 19 and 20 bytes in all. The least size allowed
            // is a record without data.
            if (r.size() < 2 + address_bytes || r.size() != r[0] + 1u)
                return fail(line, 2, "the record's count " + std::to_string(r.empty() ? 0 : r[0]) +
                                         " does not match its " + std::to_string(r.empty() ? 0 : r.size() - 1) +
                                         " bytes after it");
            unsigned sum = 0;
            for (size_t i = 0; i + 1 < r.size(); ++i)
                sum += r[i];
            // The ones' complement, where Intel HEX takes the two's complement. For "S9030000FC"
            // the sum is 3, and its inverse has the low byte 0xFC.
            const unsigned expected = ~sum & 0xFF;
            if (expected != r.back())
                return checksum_error(line, expected, r.back());
            unsigned long long address = 0;
            // Most significant byte first, beginning after the count in r[0].
            for (size_t i = 0; i < address_bytes; ++i)
                address = address * 256 + r[1 + i];
            const size_t length = r.size() - 2 - address_bytes;
            // An S0 header matches none of these branches: it has passed the length and checksum
            // tests, and its contents are dropped.
            if (type >= 1 && type <= 3) {
                if (!data_at(line, address, r.data() + 1 + address_bytes, length))
                    return false;
                ++data_records;
            } else if ((type == 5 || type == 6) && address != data_records) {
                // A count record carries its number in the address field, which is why `address`
                // is compared with a count here.
                return fail(line, 4, "the count record counts " + std::to_string(address) + " data records, not the " +
                                         std::to_string(data_records) + " before it");
            } else if (type >= 7) {
                is_end = true;
            }
            return true;
        });
    }

    // unsigned char NAME[] = {
    //   0x4f, 0xff, ...
    // };
    // unsigned int NAME_len = 8192;
    bool c_array(const std::vector<TextLine>& lines)
    {
        // `part` outlives the line, so the declaration, the bytes and the tail may each be spread
        // over several lines. It moves forward only: after the closing brace no more bytes are
        // taken.
        enum { Declaration, Bytes, After } part = Declaration;
        for (const TextLine& line : lines) {
            for (size_t at = 0; at < line.length;) {
                const uint8_t c = line.text[at];
                // A comma counts as a blank among the bytes, so one before the closing brace does
                // no harm.
                if (c == ' ' || c == '\t' || (part == Bytes && c == ',')) {
                    ++at;
                    continue;
                }
                if (part == Declaration) {
                    // Everything before the brace is passed over unread, so a size in the
                    // brackets, as in "[8192] = {", is not compared with the bytes.
                    part = c == '{' ? Bytes : Declaration;
                    ++at;
                    continue;
                }
                if (part == Bytes) {
                    if (c == '}') {
                        part = After;
                        ++at;
                        continue;
                    }
                    // The length test comes first and guards the four characters read after it.
                    // The last test looks one character further: 0x4f is a byte, 0x4f1 is not, and
                    // neither are 0x4 and 79.
                    if (at + 4 > line.length || line.text[at] != '0' || (line.text[at + 1] != 'x' && line.text[at + 1] != 'X') ||
                        !is_hex_digit(line.text[at + 2]) || !is_hex_digit(line.text[at + 3]) ||
                        (at + 4 < line.length && is_hex_digit(line.text[at + 4])))
                        return fail(line, at, "expected a byte such as 0x4f");
                    if (bytes.size() >= kMaxImageBytes)
                        return fail(line, at, "the array holds more than the largest image read (" +
                                                  hex_text(kMaxImageBytes) + " bytes)");
                    bytes.push_back(static_cast<uint8_t>(hex_digit_value(line.text[at + 2]) * 16 +
                                                         hex_digit_value(line.text[at + 3])));
                    at += 4;
                    continue;
                }
                // After the array: its length, "NAME_len = N;".
                if (c != '=') {
                    ++at;
                    continue;
                }
                size_t digits = at + 1;
                while (digits < line.length && line.text[digits] == ' ')
                    ++digits;
                unsigned long long declared = 0;
                size_t n = 0;
                // Twelve digits at most, so that `declared` cannot overflow however long the
                // number is.
                while (digits + n < line.length && line.text[digits + n] >= '0' && line.text[digits + n] <= '9' && n < 12)
                    declared = declared * 10 + (line.text[digits + n++] - '0');
                if (n == 0)
                    return fail(line, digits, "expected the array's length after '='");
                if (declared != bytes.size())
                    return fail(line, digits, "the array's length is given as " + std::to_string(declared) +
                                                  ", but it holds " + std::to_string(bytes.size()) + " bytes");
                at = digits + n;
            }
        }
        // Where the scan stopped tells what is missing: still in the declaration there was no
        // opening brace, still in the bytes no closing one.
        if (part != After)
            return fail(lines.empty() ? TextLine{nullptr, 0, 1} : lines.back(), 0,
                        part == Declaration ? "no '{' opens the array" : "no '}' closes the array: the file is cut short");
        return true; // xxd -i of standard input writes no length
    }
};

} // namespace

ImageFormat classify_record_text(const TextLine& first)
{
    // Eleven characters are the shortest record: the colon and five pairs of digits, as in
    // ":00000001FF". This only picks the decoder; the record itself is checked there.
    if (first.length >= 11 && first.text[0] == ':' && is_hex_digit(first.text[1]))
        return ImageFormat::IntelHex;
    if (first.length >= 4 && first.text[0] == 'S' && first.text[1] >= '0' && first.text[1] <= '9' &&
        is_hex_digit(first.text[2]))
        return ImageFormat::SRecord;
    // A declaration "... NAME[] = {", or "[8192] =".
    const uint8_t* open = static_cast<const uint8_t*>(std::memchr(first.text, '[', first.length));
    if (open != nullptr) {
        // The text is searched by length, not up to a NUL, so each search gets only what is left.
        // In "unsigned char NAME[] = {" the bracket is at 18 of 24 characters, which leaves 6.
        const size_t rest = first.length - static_cast<size_t>(open - first.text);
        const uint8_t* close = static_cast<const uint8_t*>(std::memchr(open, ']', rest));
        if (close != nullptr &&
            std::memchr(close, '=', first.length - static_cast<size_t>(close - first.text)) != nullptr)
            return ImageFormat::CArray;
    }
    return ImageFormat::HexText;
}

// Any format but IntelHex and SRecord goes to the C array decoder, so the caller must pass one of
// the three. On failure only the reason is handed on; the bytes decoded until then go with the
// reader.
DumpDecodeResult decode_record_text(ImageFormat format, const std::vector<TextLine>& lines)
{
    DumpDecodeResult result;
    RecordReader reader{format, {}, {}};
    const bool ok = format == ImageFormat::IntelHex ? reader.intel_hex(lines)
                    : format == ImageFormat::SRecord ? reader.srecord(lines)
                                                     : reader.c_array(lines);
    if (!ok) {
        result.error = std::move(reader.error);
        return result;
    }
    result.ok = true;
    result.bytes = std::move(reader.bytes);
    return result;
}

} // namespace zandrel_inspect
