// SPDX-License-Identifier: Apache-2.0
// The reader of EEPROM dumps: format detection, the hex text grammar and
// its messages, and the size check. Expected bytes and messages are written
// out by hand.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "input/image_input.h"
#include "input/input_list.h"

namespace {

using zandrel_inspect::decode_hex_text;
using zandrel_inspect::decode_image;
using zandrel_inspect::detect_image_format;
using zandrel_inspect::ImageFormat;
using zandrel_inspect::parse_eeprom_image;

// Copies through iterators, so NUL bytes that the string holds are kept and nothing is added at
// the end. The conversion from char to uint8_t is modulo 256: where char is signed, "\xFF" is held
// as -1 and still arrives as 0xFF.
std::vector<uint8_t> bytes_of(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

// One input of decode_hex_text with its full outcome. The test looks at the first character of
// error to choose between the two kinds of case, so bytes is not read when a message is given.
struct HexCase {
    const char* name;
    std::string text;
    std::vector<uint8_t> bytes; // when error is empty
    const char* error;          // the whole message, or "" when the text is good
};

// Lines and columns in the messages count from 1: in "4f 0g" the characters are 4, f, blank, 0, g,
// so the 'g' is at column 5. A token is quoted up to 24 characters and then cut with "...", as the
// 33-character case shows. The byte order mark is a literal of its own because a \x escape takes
// in all hex digits that follow, and "\xBF0000" would be read as one oversized escape.
const HexCase kHexCases[] = {
    {"pairs separated by blanks", "4f 00 ff", {0x4F, 0x00, 0xFF}, ""},
    {"upper and lower case", "aB Cd", {0xAB, 0xCD}, ""},
    {"0x prefixes", "0x4F 0X00 0xff", {0x4F, 0x00, 0xFF}, ""},
    {"grouped digits, as xxd -p writes", "4f00ff\n12", {0x4F, 0x00, 0xFF, 0x12}, ""},
    {"address column", "0000: 4f 00\n0002: ff", {0x4F, 0x00, 0xFF}, ""},
    {"address with 0x and leading zeros", "0x00000000: 01 02\n0x0002: 03", {0x01, 0x02, 0x03}, ""},
    {"address glued to its first byte's blank only", "0000:\t4f", {0x4F}, ""},
    {"tabs, commas, CR LF and empty lines", "01,02\t03\r\n\r\n04 ,05\r\n", {1, 2, 3, 4, 5}, ""},
    {"comments to the end of the line", "# module 7\n01 # first\n02#second\n", {1, 2}, ""},
    {"UTF-8 byte order mark", "\xEF\xBB\xBF" "0000: 0a", {0x0A}, ""},
    {"no bytes at all", "# nothing here but a comment with a digit 4\n", {}, ""},
    {"not a hex digit", "4f 0g", {}, "hex text line 1, column 5: 'g' is not a hex digit (in '0g')"},
    {"odd digit count", "4f\n  abc", {}, "hex text line 2, column 3: odd number of hex digits in 'abc'"},
    {"0x with one digit", "0x4", {}, "hex text line 1, column 1: '0x4': 0x must be followed by exactly two hex digits"},
    {"0x with three digits", "00 0x4F5", {},
     "hex text line 1, column 4: '0x4F5': 0x must be followed by exactly two hex digits"},
    {"0x with no digit", "0x", {}, "hex text line 1, column 1: '0x': 0x must be followed by exactly two hex digits"},
    {"address that skips bytes", "0000: 01\n0010: 02", {},
     "hex text line 2, column 1: address 0x10 does not follow the 1 bytes before it (expected 0x1)"},
    {"address that goes back", "0000: 01 02\n0001: 03", {},
     "hex text line 2, column 1: address 0x1 does not follow the 2 bytes before it (expected 0x2)"},
    {"address not first on its line", "01 0001: 02", {},
     "hex text line 1, column 8: ':' may only end an address column at the start of a line (in '0001:')"},
    {"address with no digits", ": 01", {}, "hex text line 1, column 1: address ':' has no hex digits"},
    {"address with a bad digit", "00z0: 01", {},
     "hex text line 1, column 3: 'z' is not a hex digit (in address '00z0:')"},
    {"address too large", "1FFFFFFFFFFFFFFFF: 00", {},
     "hex text line 1, column 1: address '1FFFFFFFFFFFFFFFF:' is too large"},
    {"long token cut short in the message", "0123456789abcdef0123456789abcdefg", {},
     "hex text line 1, column 33: 'g' is not a hex digit (in '0123456789abcdef01234567...')"},
    {"quote shown as its code", "4'", {}, "hex text line 1, column 2: byte 0x27 is not a hex digit (in '4'')"},
};

// Runs the table through decode_hex_text alone, without format detection or the minimum size. That
// is why a text of comments may succeed here with no bytes, although parse_eeprom_image refuses an
// image that short.
TEST(ImageInput, HexTextGrammar)
{
    for (const HexCase& c : kHexCases) {
        // Adds the case's name to the failures reported inside this pass of the loop. Without it a
        // failed check would give the same source line for all rows of the table.
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> text = bytes_of(c.text);
        const auto result = decode_hex_text(text.data(), text.size());
        // Compares the first character and not the pointer: two equal literals need not share an
        // address.
        if (*c.error == '\0') {
            EXPECT_TRUE(result.ok) << result.error;
            EXPECT_EQ(result.bytes, c.bytes);
        } else {
            EXPECT_FALSE(result.ok);
            EXPECT_EQ(result.error, c.error);
            // A refused text must not hand back the part read before the error. In "0000:
            // 01\n0010: 02" the byte 01 is good and the jump to 0x10 comes after it, yet the
            // result has to be empty.
            EXPECT_TRUE(result.bytes.empty());
        }
    }
}

// ASCII text as UTF-16, little- or big-endian, with or without a byte order
// mark.
std::string utf16(const std::string& ascii, bool little_endian, bool mark)
{
    // Neither mark contains a NUL, so the conversion from a plain literal to std::string keeps
    // both bytes.
    std::string out = mark ? (little_endian ? "\xFF\xFE" : "\xFE\xFF") : "";
    // The zero byte is the high half of the code unit, which holds for ASCII input and no other.
    // "41" becomes 34 00 31 00 in little-endian order and 00 34 00 31 in big-endian order.
    for (char c : ascii) {
        out += little_endian ? c : '\0';
        out += little_endian ? '\0' : c;
    }
    return out;
}

// An input with the format that detection must name for it. Detection is a guess from the look of
// the bytes, so a case may expect HexText for a text that would not decode, such as "hello world".
struct DetectCase {
    const char* name;
    std::string bytes;
    ImageFormat format;
};

// Many rows are near neighbours that differ in one feature. "00000000: 4142 4344  ABCD" is xxd
// because of its character column, while "00000000: 41 42" stays hex text. For addresses without a
// colon the count decides: after 41 42 the address 00000002 matches the 2 bytes before it and
// gives AddressedHex, but ffff does not and leaves HexText. In "4f \xFF" three of four bytes are
// text, and that is still enough for text. A new rule in the detector should get a pair of rows,
// one on either side of it.
const DetectCase kDetectCases[] = {
    {"hex pairs", "4f 00\n", ImageFormat::HexText},
    {"text that is no hex dump still reads as text", "hello world\n", ImageFormat::HexText},
    {"a stray zero byte leaves text text", std::string("4f 00\n\0", 7), ImageFormat::HexText},
    {"three quarters text is text", "4f \xFF", ImageFormat::HexText},
    {"mostly binary is raw", "\xFF\x00\xFF" "4f", ImageFormat::Raw},
    {"xxd", "00000000: 4142 4344  ABCD\n", ImageFormat::Xxd},
    {"address column of 8 digits without characters is hex text", "00000000: 41 42\n", ImageFormat::HexText},
    {"hexdump -C", "00000000  41 42  |AB|\n00000002\n", ImageFormat::HexdumpCanonical},
    {"od -A x -t x1", "000000 41 42\n000002\n", ImageFormat::OdBytes},
    {"od -A d -t x1", "0000000 41 42\n*\n", ImageFormat::OdBytes},
    {"hexdump's words", "0000000 4241 4443\n0000004\n", ImageFormat::HexdumpWords},
    {"od's octal words", "0000000 041101 042103\n0000004\n", ImageFormat::OdWords},
    {"i2cdump", "     0  1  2  3  4  5  6  7  8  9  a  b  c  d  e  f    0123456789abcdef\n", ImageFormat::I2cdump},
    {"Intel HEX", ":0200000041427B\n:00000001FF\n", ImageFormat::IntelHex},
    {"S-record", "S1050000414277\nS9030000FC\n", ImageFormat::SRecord},
    {"xxd -i", "unsigned char u_bin[] = {\n  0x41, 0x42\n};\n", ImageFormat::CArray},
    {"base64", "QUJDREVGR0hJSktMTU5PUA==\n", ImageFormat::Base64},
    {"od -A n, octal words", " 041101 042103 043105\n", ImageFormat::OdWords},
    {"od -A n -t d2, signed", "  16961  17475     -1\n", ImageFormat::OdWords},
    {"od -A n -t x1 is hex pairs", " 41 42 43\n", ImageFormat::HexText},
    {"od -A x -t x1z", "000000 41 42  >AB<\n000002\n", ImageFormat::OdBytes},
    {"od -A x -t d2", "000000  16961     -1\n000004\n", ImageFormat::OdWords},
    {"an address column without ':' that counts the bytes", "00000000  41 42 \n00000002  43 \n",
     ImageFormat::AddressedHex},
    {"a zero group that counts nothing stays hex text", "0000 41 42\nffff 43 44\n", ImageFormat::HexText},
    {"a comment line above xxd", "# unit 7\n00000000: 4142  AB\n", ImageFormat::Xxd},
    {"trailing blanks do not make a character column", "00000000: 41 42  \t\n", ImageFormat::HexText},
    {"UTF-8 comments heavier than the bytes",
     "# \xE6\xA4\x9C\xE6\x9F\xBB\xE8\xA8\x98\xE9\x8C\xB2\xE6\xA4\x9C\xE6\x9F\xBB\n41\n", ImageFormat::HexText},
    {"xxd as UTF-16LE with a mark", utf16("00000000: 4142  AB\n", true, true), ImageFormat::Xxd},
    {"hex text as UTF-16BE without a mark", utf16("41 42\n", false, false), ImageFormat::HexText},
    {"an image that begins FF FE is raw", "\xFF\xFE\xFF\xFF\x00\x12\xFF\xFF", ImageFormat::Raw},
    {"a byte order mark alone is no hex digit", "\xEF\xBB\xBF", ImageFormat::Raw},
    {"white space only", " \n\t", ImageFormat::Raw},
    {"empty", "", ImageFormat::Raw},
};

// Checks the guess by itself, with no decoding after it. The tables further down check the format
// again on results of decode_image and parse_eeprom_image, so a wrong guess there can be told from
// a wrong decoder by looking here first.
TEST(ImageInput, FormatDetection)
{
    for (const DetectCase& c : kDetectCases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> bytes = bytes_of(c.bytes);
        EXPECT_EQ(detect_image_format(bytes.data(), bytes.size()), c.format);
    }
    // A null pointer with size 0 is a valid call and counts as raw, like an empty vector, whose
    // data() may also be null.
    EXPECT_EQ(detect_image_format(nullptr, 0), ImageFormat::Raw);
}

// Walks over the limit from both sides, first with raw bytes and then with the same count written
// as hex text. The limit is 4288 bytes, so the last offset that must exist is 4287.
TEST(ImageInput, ImageMustHoldTheLastLensShadingByte)
{
    // One byte short of the limit. The value 0xFF is no text, so the input is detected as raw.
    std::vector<uint8_t> raw(4287, 0xFF);
    auto short_raw = parse_eeprom_image(raw.data(), raw.size());
    EXPECT_FALSE(short_raw.ok);
    EXPECT_EQ(short_raw.format, ImageFormat::Raw);
    EXPECT_EQ(short_raw.error, "image is 4287 bytes long (raw binary); it must hold at least 4288 bytes");

    // Brings the size to exactly 4288, which must pass. The new byte differs from the 0xFF before
    // it, so the comparison of bytes would notice a last byte that was dropped or made up.
    raw.push_back(0x00);
    auto exact = parse_eeprom_image(raw.data(), raw.size());
    EXPECT_TRUE(exact.ok) << exact.error;
    EXPECT_EQ(exact.bytes, raw);

    // Longer images are kept whole.
    raw.resize(8192, 0x5A);
    // The bytes from 4288 to 8191 are 0x5A, so a reader that cut the image at the minimum would
    // fail this comparison.
    EXPECT_EQ(parse_eeprom_image(raw.data(), raw.size()).bytes, raw);

    // The count is of decoded bytes, not of characters.
    std::string hex;
    // Makes 4287 groups of three characters, 12861 characters in all. A check made on the size of
    // the text would accept that, though it decodes to one byte too few.
    for (int i = 0; i < 4287; ++i)
        hex += "a5 ";
    const std::vector<uint8_t> short_text = bytes_of(hex);
    auto short_hex = parse_eeprom_image(short_text.data(), short_text.size());
    EXPECT_EQ(short_hex.format, ImageFormat::HexText);
    EXPECT_EQ(short_hex.error, "image is 4287 bytes long (hex text); it must hold at least 4288 bytes");
    // The last group in hex ends with a blank, so "0x5a" starts a token of its own and becomes
    // byte 4288. It is written with a prefix and has another value, which lets the check of back()
    // tell it from the rest.
    const std::vector<uint8_t> full_text = bytes_of(hex + "0x5a\n");
    auto full_hex = parse_eeprom_image(full_text.data(), full_text.size());
    // Has to be an ASSERT: a failed result has no bytes, and front() and back() on an empty vector
    // are undefined.
    ASSERT_TRUE(full_hex.ok) << full_hex.error;
    EXPECT_EQ(full_hex.bytes.size(), 4288u);
    EXPECT_EQ(full_hex.bytes.front(), 0xA5);
    EXPECT_EQ(full_hex.bytes.back(), 0x5A);

    // With a null pointer the given size is not believed. The message must speak of 0 bytes and
    // not of 100, which also shows that nothing was read through the pointer.
    auto none = parse_eeprom_image(nullptr, 100);
    EXPECT_FALSE(none.ok);
    EXPECT_EQ(none.error, "image is 0 bytes long (raw binary); it must hold at least 4288 bytes");
}

// This text has two faults at once: a bad digit, and far fewer than 4288 bytes. The bad digit must
// be the one reported, because a size message would send the user looking for a truncated file.
// "0001: " takes six columns, so the first 'z' is at column 7.
TEST(ImageInput, MalformedHexReportsTheDecodingErrorNotTheSize)
{
    const std::vector<uint8_t> text = bytes_of("0000: 4f\n0001: zz\n");
    auto result = parse_eeprom_image(text.data(), text.size());
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.format, ImageFormat::HexText);
    EXPECT_EQ(result.error, "hex text line 2, column 7: 'z' is not a hex digit (in 'zz')");
}

// 69 bytes: a printable line, three erased lines (which hexdump -C and od
// squeeze into '*'), and a short line with a space, '~', DEL and a line feed.
const std::vector<uint8_t> kSmallImage = [] {
    // Built once by the lambda during static initialization. The sizes add up to 16 + 48 + 5 = 69,
    // which is 0x45, the closing address in the dumps that have one. Changing a byte here means
    // rewriting the dumps in kDumpCases by hand.
    std::vector<uint8_t> image;
    for (uint8_t c = 'A'; c <= 'P'; ++c)
        image.push_back(c);
    // Three full lines of 16 bytes, at 0x10, 0x20 and 0x30. A tool that squeezes prints the first
    // of them and then one '*', so the repeat count has to be worked out from the next address,
    // 0x40.
    image.insert(image.end(), 48, 0xFF);
    // Values at the edges of what a character column prints: 0x20 and 0x7E stand for themselves,
    // while 0x00, 0x7F and 0x0A are shown as dots. The zero also makes sure that the decoded bytes
    // are not handled as a C string.
    for (uint8_t c : {0x00, 0x20, 0x7E, 0x7F, 0x0A})
        image.push_back(c);
    return image;
}();

// An array of char, so a std::string must stand on one side of each '+' that joins it to a
// literal. This is why the dumps using it begin with std::string(...) or wrap the constant itself.
const char kFfLine16[] = "ff ff ff ff ff ff ff ff ff ff ff ff ff ff ff ff";

// A dump whose decoded bytes are not given per case, because all rows must read to kSmallImage.
struct DumpCase {
    const char* name;
    std::string text; // as the tool wrote it for kSmallImage
    ImageFormat format;
};

const DumpCase kDumpCases[] = {
    {"xxd", "00000000: 4142 4344 4546 4748 494a 4b4c 4d4e 4f50  ABCDEFGHIJKLMNOP\n"
            "00000010: ffff ffff ffff ffff ffff ffff ffff ffff  ................\n"
            "00000020: ffff ffff ffff ffff ffff ffff ffff ffff  ................\n"
            "00000030: ffff ffff ffff ffff ffff ffff ffff ffff  ................\n"
            "00000040: 0020 7e7f 0a                             . ~..\n",
     ImageFormat::Xxd},
    {"xxd -g4 -c24, CR LF line ends",
     "00000000: 41424344 45464748 494a4b4c 4d4e4f50 ffffffff ffffffff  ABCDEFGHIJKLMNOP........\r\n"
     "00000018: ffffffff ffffffff ffffffff ffffffff ffffffff ffffffff  ........................\r\n"
     "00000030: ffffffff ffffffff ffffffff ffffffff 00207e7f 0a        ................. ~..\r\n",
     ImageFormat::Xxd},
    {"xxd -g1 -c32 -u",
     "00000000: 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50 FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF  "
     "ABCDEFGHIJKLMNOP................\n"
     "00000020: FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF  "
     "................................\n"
     "00000040: 00 20 7E 7F 0A                                                                                  . ~..\n",
     ImageFormat::Xxd},
    {"hexdump -C, one '*'", "00000000  41 42 43 44 45 46 47 48  49 4a 4b 4c 4d 4e 4f 50  |ABCDEFGHIJKLMNOP|\n"
                            "00000010  ff ff ff ff ff ff ff ff  ff ff ff ff ff ff ff ff  |................|\n"
                            "*\n"
                            "00000040  00 20 7e 7f 0a                                    |. ~..|\n"
                            "00000045\n",
     ImageFormat::HexdumpCanonical},
    {"od -A x -t x1", std::string("000000 41 42 43 44 45 46 47 48 49 4a 4b 4c 4d 4e 4f 50\n000010 ") + kFfLine16 +
                          "\n*\n000040 00 20 7e 7f 0a\n000045\n",
     ImageFormat::OdBytes},
    {"od -A x -t x1 -v", std::string("000000 41 42 43 44 45 46 47 48 49 4a 4b 4c 4d 4e 4f 50\n000010 ") + kFfLine16 +
                             "\n000020 " + kFfLine16 + "\n000030 " + kFfLine16 + "\n000040 00 20 7e 7f 0a\n000045\n",
     ImageFormat::OdBytes},
    {"od -A d -t x1", std::string("0000000 41 42 43 44 45 46 47 48 49 4a 4b 4c 4d 4e 4f 50\n0000016 ") + kFfLine16 +
                          "\n*\n0000064 00 20 7e 7f 0a\n0000069\n",
     ImageFormat::OdBytes},
    {"od -A o -t x1 -w8", "0000000 41 42 43 44 45 46 47 48\n0000010 49 4a 4b 4c 4d 4e 4f 50\n"
                          "0000020 ff ff ff ff ff ff ff ff\n*\n0000100 00 20 7e 7f 0a\n0000105\n",
     ImageFormat::OdBytes},
    {"xxd under a comment, blanks after its lines",
     "# unit 7 \xE2\x80\x94 Pr\xC3\xBC" "fstand 3\n"
     "00000000: 4142 4344 4546 4748 494a 4b4c 4d4e 4f50  ABCDEFGHIJKLMNOP \t\n"
     "00000010: ffff ffff ffff ffff ffff ffff ffff ffff  ................  \n"
     "   # a comment line between\n"
     "00000020: ffff ffff ffff ffff ffff ffff ffff ffff  ................\n"
     "00000030: ffff ffff ffff ffff ffff ffff ffff ffff  ................\t\n"
     "00000040: 0020 7e7f 0a                             . ~..   \n",
     ImageFormat::Xxd},
    {"hexdump -e, an address column without ':'",
     std::string("00000000  41 42 43 44 45 46 47 48 49 4a 4b 4c 4d 4e 4f 50 \n00000010  ") + kFfLine16 +
         " \n00000020  " + kFfLine16 + " \n00000030  " + kFfLine16 + " \n00000040  00 20 7e 7f 0a " +
         std::string(33, ' ') + "\n",
     ImageFormat::AddressedHex},
    {"od -A x -t x1z", std::string("000000 41 42 43 44 45 46 47 48 49 4a 4b 4c 4d 4e 4f 50  >ABCDEFGHIJKLMNOP<\n000010 ") +
                           kFfLine16 + "  >................<\n*\n000040 00 20 7e 7f 0a" + std::string(35, ' ') +
                           ">. ~..<\n000045\n",
     ImageFormat::OdBytes},
    {"xxd -p", "4142434445464748494a4b4c4d4e4f50ffffffffffffffffffffffffffff\n"
               "ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff\n"
               "ffffffff00207e7f0a\n",
     ImageFormat::HexText},
    {"hex pairs with a UTF-8 comment",
     "# Prüfstand 3, Los 7\n41 42 43 44 45 46 47 48 49 4a 4b 4c 4d 4e 4f 50\n" + std::string(kFfLine16) + "\n" +
         kFfLine16 + "\n" + kFfLine16 + "\n00 20 7e 7f 0a\n",
     ImageFormat::HexText},
};

// Calls decode_image and not parse_eeprom_image, since 69 bytes are below the minimum size and
// would be refused there.
TEST(ImageInput, EveryDumpFormatReadsToTheRawBytes)
{
    for (const DumpCase& c : kDumpCases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> text = bytes_of(c.text);
        const auto result = decode_image(text.data(), text.size());
        EXPECT_EQ(result.format, c.format);
        // An ASSERT leaves the whole test, so the rows after a dump that fails to decode are not
        // tried in that run.
        ASSERT_TRUE(result.ok) << result.error;
        EXPECT_EQ(result.bytes, kSmallImage);
        // A well-formed dump must decode without remarks, also when it has squeezed lines,
        // comments or trailing blanks.
        EXPECT_TRUE(result.warnings.empty());
    }
}

// An i2cdump table of `pages` pages of 256 bytes, byte i of page p being
// (i + p) & 0xFF, as i2cdump prints it.
std::string i2cdump_table(int pages, std::vector<uint8_t>& bytes)
{
    std::string text;
    for (int p = 0; p < pages; ++p) {
        // The header is repeated for each page and carries no page number, so the text itself
        // gives the reader no clue to a page's position.
        text += "     0  1  2  3  4  5  6  7  8  9  a  b  c  d  e  f    0123456789abcdef\n";
        for (int row = 0; row < 16; ++row) {
            // Room for the longest row label, "f0:", and its terminator.
            char head[8];
            std::snprintf(head, sizeof head, "%02x:", row * 16);
            text += head;
            std::string chars;
            for (int i = 0; i < 16; ++i) {
                // The cast wraps at 256: the last byte of page 1 is 255 + 1 and becomes 0x00.
                // Adding the page number makes each of the 32 pages start with another value, so
                // pages read twice or in the wrong order do not compare equal.
                const uint8_t b = static_cast<uint8_t>(row * 16 + i + p);
                bytes.push_back(b);
                char pair[8];
                std::snprintf(pair, sizeof pair, " %02x", b);
                text += pair;
                // The order of the tests matters. 0x00 and 0xFF are taken out first and shown as
                // '.', because both would otherwise fall into the range test and come out as '?'.
                // The values from 0x20 to 0x7E are shown as themselves, so a row's text may end in
                // a blank.
                chars += b == 0x00 || b == 0xFF ? '.' : (b < 0x20 || b > 0x7E) ? '?' : static_cast<char>(b);
            }
            text += "    " + chars + "\n";
        }
        // The empty line closes the page, also after the last one, so all pages have the same
        // length in characters. The test that cuts pages out by offset relies on this.
        text += "\n";
    }
    return text;
}

// The reverse of bytes_of, for the search and substr calls that a vector does not have.
std::string whole_text(const std::vector<uint8_t>& text)
{
    return std::string(text.begin(), text.end());
}

// Uses 32 pages, 8192 bytes, so that the table passes the size check of parse_eeprom_image and has
// a page count that is a power of two.
TEST(ImageInput, I2cdumpPagesFollowOneAnother)
{
    std::vector<uint8_t> expected;
    const std::vector<uint8_t> text = bytes_of(i2cdump_table(32, expected));
    const auto result = parse_eeprom_image(text.data(), text.size());
    EXPECT_EQ(result.format, ImageFormat::I2cdump);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.bytes.size(), 32u * 256u);
    EXPECT_EQ(result.bytes, expected);

    // Blanks after every line and a comment line read the same; byte 0x20
    // at the end of a row stays in its character column.
    std::string padded = "# bus 2, address 0x50\n";
    // Takes the text line by line; end is set in the condition before the body or the step reads
    // it. The table ends with a line feed, so no rest is left over when find returns npos. The
    // added " \t" must be told from a blank that belongs to the row: in page 1, row 10 ends with
    // 0x1F + 1 = 0x20, whose character is itself a blank.
    for (size_t start = 0, end; (end = whole_text(text).find('\n', start)) != std::string::npos; start = end + 1)
        padded += whole_text(text).substr(start, end - start) + " \t\n";
    const std::vector<uint8_t> padded_text = bytes_of(padded);
    const auto same = parse_eeprom_image(padded_text.data(), padded_text.size());
    ASSERT_TRUE(same.ok) << same.error;
    EXPECT_EQ(same.bytes, expected);
}

// Nothing in an i2cdump page says which page it is: a lost page, or one cut
// short at the end, is told by the count of whole pages.
TEST(ImageInput, I2cdumpWithAPageLostOrCutShortIsRefused)
{
    // The builder has to be given a vector, but the bytes do not matter here since both dumps must
    // be refused.
    std::vector<uint8_t> ignored;
    const std::string whole = i2cdump_table(32, ignored);
    // Exact because all pages are equally long in characters; otherwise the cuts below would fall
    // inside a line.
    const size_t page = whole.size() / 32;
    static const struct {
        const char* name;
        std::string text;
        const char* error;
    } kCases[] = {
        {"page 5 of 32 lost", whole.substr(0, 5 * page) + whole.substr(6 * page),
         "i2cdump line 557, column 1: the dump holds 31 pages of 256 bytes; an EEPROM holds a power of two of them, "
         "so a page is missing or doubled"},
        {"last page cut after its row 70", whole.substr(0, whole.find("80:", 31 * page)),
         "i2cdump line 567, column 1: the last page ends after 128 of its 256 bytes"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> text = bytes_of(c.text);
        const auto result = parse_eeprom_image(text.data(), text.size());
        EXPECT_EQ(result.format, ImageFormat::I2cdump);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.error, c.error);
    }
}

// A text that looks enough like a dump to be given a format and must then be refused. The format
// is part of the expectation because it chooses the words the message starts with.
struct RefusedCase {
    const char* name;
    // A case that needs a NUL gives its length, as in std::string("4142\n4344\n\0", 11): the
    // conversion from a plain literal would stop at the first NUL.
    std::string text;
    ImageFormat format;
    const char* error; // the whole message
};

// The advice shared by the refusals of word dumps. It is compared with the first row of the table
// after the loop.
const char kUseInstead[] = "dump the EEPROM with `xxd FILE`, `hexdump -C FILE` or `od -A x -t x1 -v FILE` instead";

// Most rows have one fault and are right otherwise. In ":02000006414275" the sum 02 + 06 + 41 + 42
// is 8B and 75 completes it to 100, so the type 06 is what remains to refuse. For '*' the gap must
// be whole lines: from 0x2 to 0x5 are 3 bytes, which 2-byte lines cannot fill. The size limit is
// inclusive: repeating one byte up to address 0x1000000 gives 16777216 bytes, which is allowed,
// and the next byte makes 16777217. In the UTF-16 case D800 at offset 6 is followed by an ordinary
// character.
const RefusedCase kRefusedCases[] = {
    {"hexdump's default words", "0000000 4241 4443 4645 4847 4a49 4c4b 4e4d 504f\n0000010\n",
     ImageFormat::HexdumpWords,
     "hexdump (16-bit words) line 1, column 9: this is hexdump's default output: 16-bit words with the two bytes of "
     "each swapped on a little-endian machine; dump the EEPROM with `xxd FILE`, `hexdump -C FILE` or "
     "`od -A x -t x1 -v FILE` instead"},
    {"od's default octal words", "0000000 041101 042103 043105\n0000006\n", ImageFormat::OdWords,
     "od (words) line 1, column 9: this is od's output of words (its default is octal 2-byte words), not single "
     "bytes; dump the EEPROM with `xxd FILE`, `hexdump -C FILE` or `od -A x -t x1 -v FILE` instead"},
    {"xxd address jumps", "00000000: 4142  AB\n00000004: 4344  CD\n", ImageFormat::Xxd,
     "xxd line 2, column 1: address 0x4 does not follow the 2 bytes before it (expected 0x2)"},
    {"xxd odd digits", "00000000: 414 4344  A.CD\n", ImageFormat::Xxd,
     "xxd line 1, column 14: odd number of hex digits in a group"},
    {"xxd hex field edited, characters not", "00000000: 4142 4344  ABCE\n", ImageFormat::Xxd,
     "xxd line 1, column 25: the character column does not show byte 4 of the line (0x44, shown as 'D')"},
    {"hexdump -C ends in '*'", "00000000  ff ff  |..|\n*\n", ImageFormat::HexdumpCanonical,
     "hexdump -C line 2, column 1: the '*' line is not followed by the address that ends it"},
    {"hexdump -C '*' to an address between lines", "00000000  ff ff  |..|\n*\n00000005\n",
     ImageFormat::HexdumpCanonical,
     "hexdump -C line 3, column 1: address 0x5 cannot end the '*' line before it: it repeats 2-byte lines from 0x2"},
    {"hexdump -C '*' up to a far address", "00000000  ff ff  |..|\n*\nff000300\n", ImageFormat::HexdumpCanonical,
     "hexdump -C line 3, column 1: address 0xFF000300 is beyond the largest image read (0x1000000 bytes)"},
    {"od -A n without -v", " ff ff\n*\n ff\n", ImageFormat::HexText,
     "hex text line 2, column 1: '*' repeats the line before it (od or hexdump without -v), but without addresses "
     "nothing says how often; dump with -v"},
    {"od line lost", "000000 41 42\n000004 43\n000005\n", ImageFormat::OdBytes,
     "od -t x1 line 2, column 1: address 0x4 does not follow the 2 bytes before it (expected 0x2)"},
    {"od byte with one digit", "000000 41 42\n000002 4\n000003\n", ImageFormat::OdBytes,
     "od -t x1 line 2, column 8: '4' is not a byte: a byte is two hex digits"},
    {"i2cdump unreadable byte",
     "     0  1  2  3  4  5  6  7  8  9  a  b  c  d  e  f    0123456789abcdef\n"
     "00: 41 XX 43 44 45 46 47 48 49 4a 4b 4c 4d 4e 4f 50    A?CDEFGHIJKLMNOP\n",
     ImageFormat::I2cdump, "i2cdump line 2, column 8: XX: i2cdump could not read this byte"},
    {"i2cdump rows out of order",
     "     0  1  2  3  4  5  6  7  8  9  a  b  c  d  e  f    0123456789abcdef\n"
     "00: 41 42 43 44 45 46 47 48 49 4a 4b 4c 4d 4e 4f 50    ABCDEFGHIJKLMNOP\n"
     "20: 41 42 43 44 45 46 47 48 49 4a 4b 4c 4d 4e 4f 50    ABCDEFGHIJKLMNOP\n",
     ImageFormat::I2cdump, "i2cdump line 3, column 1: row 20 does not follow the 16 bytes of the page before it (expected 10)"},
    // One stray byte never turns a text dump into raw binary.
    {"xxd -p with a NUL after it", std::string("4142\n4344\n\0", 11), ImageFormat::HexText,
     "hex text line 3, column 1: byte 0x00 is not text, in a file that is otherwise a text dump (1 such byte, the "
     "first at offset 10)"},
    {"non-ASCII outside a comment", "41 42 \xC3\xA4 43\n", ImageFormat::HexText,
     "hex text line 1, column 7: byte 0xC3 is not text, in a file that is otherwise a text dump (2 such bytes, the "
     "first at offset 6)"},
    {"an od dump that repeats a line past the largest image", "000000 ff\n*\n1000000 ff\n", ImageFormat::OdBytes,
     "od -t x1: the dump gives 16777217 bytes, more than the largest image read (16777216 bytes)"},
    {"UTF-16 with an unpaired surrogate", std::string("4\0" "1\0" " \0" "\x00\xD8" "4\0" "2\0", 12), ImageFormat::HexText,
     "UTF-16LE text: an unpaired surrogate at offset 6, not text"},
    {"Intel HEX record of another type", ":02000006414275\n:00000001FF\n", ImageFormat::IntelHex,
     "Intel HEX line 1, column 8: record type 0x6 is none of Intel HEX's (00 .. 05)"},
    {"Intel HEX length that does not match", ":0300000041429B\n", ImageFormat::IntelHex,
     "Intel HEX line 1, column 2: the record's length 3 does not match its 2 data bytes"},
    {"Intel HEX after its end", ":00000001FF\n:0200000041427B\n", ImageFormat::IntelHex,
     "Intel HEX line 2, column 1: a record after the end-of-file record of line 1"},
    {"S-record with a wrong checksum", "S1050000414275\nS9030000FC\n", ImageFormat::SRecord,
     "S-record line 1, column 13: checksum 0x75 is wrong: the record's bytes give 0x77"},
    {"S-record count that does not count", "S1050000414277\nS5030002FA\nS9030000FC\n", ImageFormat::SRecord,
     "S-record line 2, column 5: the count record counts 2 data records, not the 1 before it"},
    {"xxd -i with a word", "unsigned char u[] = {\n  0x41, 0x4242\n};\n", ImageFormat::CArray,
     "xxd -i C array line 2, column 9: expected a byte such as 0x4f"},
    {"xxd -i cut short", "unsigned char u[] = {\n  0x41, 0x42,\n", ImageFormat::CArray,
     "xxd -i C array line 2, column 1: no '}' closes the array: the file is cut short"},
    {"hex text with a longer line", "41 42\n43 44 45\n", ImageFormat::HexText,
     "hex text line 2 holds 3 bytes where line 1 holds 2: the lines of a dump are as long as one another"},
    {"binary bytes after an xxd dump", "00000000: 4142 4344  ABCD\n\xFF\xFF\x01", ImageFormat::Xxd,
     "xxd line 2, column 1: byte 0xFF is not text, in a file that is otherwise a text dump (3 such bytes, the first "
     "at offset 26)"},
};

// Compares complete messages, so a changed word, column or offset in the reader shows up here. The
// bytes must be empty as well, even where good lines come before the fault.
TEST(ImageInput, RefusalsNameTheFormatLineAndColumn)
{
    for (const RefusedCase& c : kRefusedCases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> text = bytes_of(c.text);
        const auto result = parse_eeprom_image(text.data(), text.size());
        EXPECT_EQ(result.format, c.format);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.error, c.error);
        EXPECT_TRUE(result.bytes.empty());
    }
    // Depends on the first row being the dump of hexdump's default words. A row put in front of it
    // needs this index changed.
    EXPECT_NE(std::string(kRefusedCases[0].error).find(kUseInstead), std::string::npos);
}

// Warnings do not make a raw image fail: ok stays true and the bytes come back as they were given,
// carriage returns included. The user is told, but nothing is repaired.
TEST(ImageInput, RawImageWarnsOfTerminalDamageAndPartPages)
{
    // An 8192-byte image with six line feeds, copied through a pty: CR LF.
    std::vector<uint8_t> image(8192, 0xFF);
    // The rest of the image is 0xFF, so none of these line feeds has a carriage return before it
    // until one is added below.
    for (size_t at : {100u, 900u, 2000u, 4000u, 5000u, 8000u})
        image[at] = 0x0A;
    std::vector<uint8_t> damaged;
    // Puts a 0x0D before each 0x0A, which makes the copy longer by one byte per line feed: 8192 +
    // 6 = 8198. That is 128 pages of 64 bytes and 6 bytes more, so the case expects the page
    // warning too.
    for (uint8_t b : image) {
        if (b == 0x0A)
            damaged.push_back(0x0D);
        damaged.push_back(b);
    }
    std::vector<uint8_t> whole_with_crlf = image;
    // Index 99 is the byte just before the line feed at 100. It overwrites a byte and inserts
    // none, so the size remains a whole number of pages. One pair among six can be chance in
    // binary data; the warning needs all of them.
    whole_with_crlf[99] = 0x0D; // one CR LF pair among lone LFs: no warning
    // The 4300 bytes of the last case are over the minimum of 4288, which is 67 pages, by 12. So
    // the image is accepted and the page warning is all that it draws.
    static const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        std::vector<std::string> warnings;
    } kCases[] = {
        {"clean image", image, {}},
        {"one CR LF among lone LFs", whole_with_crlf, {}},
        {"pty damage, 8198 bytes", damaged,
         {"raw image looks copied through a terminal: each of its 6 line feeds follows a carriage return, as a pty "
          "writes LF as CR LF (adb shell cat); pull it with `adb pull` or `adb exec-out cat`",
          "raw image is 8198 bytes, not a whole number of 64-byte EEPROM pages"}},
        {"part page", std::vector<uint8_t>(4300, 0xFF),
         {"raw image is 4300 bytes, not a whole number of 64-byte EEPROM pages"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const auto result = parse_eeprom_image(c.bytes.data(), c.bytes.size());
        ASSERT_TRUE(result.ok) << result.error;
        EXPECT_EQ(result.format, ImageFormat::Raw);
        EXPECT_EQ(result.bytes, c.bytes);
        // Compares the lists whole: the number of warnings, their wording and their order, with
        // the terminal warning before the one about pages.
        EXPECT_EQ(result.warnings, c.warnings);
    }
}

// An 8192-byte unit with random bytes everywhere, and spaces at the end of
// two dump lines, which a character column shows as blanks.
std::vector<uint8_t> random_unit()
{
    std::mt19937 random(7);
    std::vector<uint8_t> image(8192);
    for (uint8_t& b : image)
        b = static_cast<uint8_t>(random());
    // Offsets 15 and 31 end the first two 16-byte lines and 8191 ends the image. A reader that
    // strips trailing blanks without care would lose the last character of those lines and find
    // the character column too short.
    image[15] = image[31] = image[8191] = 0x20;
    return image;
}

// A folder of the test's own, removed at the end.
class ScratchDir {
public:
    ScratchDir()
    {
        // mkdtemp replaces the X's in place, so the template must be a writable array and not a
        // pointer to a literal. The result is copied into path_ because the array ends with the
        // constructor.
        char name[] = "/tmp/zandrel-dumps-XXXXXX";
        // An empty path_ means that no folder was made. The constructor does not report it
        // otherwise; the test has to check path() before using it.
        path_ = mkdtemp(name) != nullptr ? name : "";
    }
    ~ScratchDir()
    {
        // Without this test a failed mkdtemp would lead to an rm with an empty argument. The
        // quotes in the command are enough because the path is the fixed template with letters and
        // digits filled in.
        if (!path_.empty())
            std::system(("rm -rf '" + path_ + "'").c_str());
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Asks the shell, which exits with 0 when it finds the name. The name goes into the command
// unquoted, so it must be a plain word, as the names in kProgramCases are.
bool have_program(const char* name)
{
    return std::system(("command -v " + std::string(name) + " >/dev/null 2>&1").c_str()) == 0;
}

// Stream buffer iterators hand over white space unchanged, where formatted reading with >> would
// skip the blanks and line feeds that the tests are about. A file that cannot be opened gives an
// empty vector and no error.
std::vector<uint8_t> file_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// One dump made by a real program. The name is looked up before the command runs, and a missing
// program skips the case without failing the test, so what a run covers depends on the machine.
struct ProgramCase {
    const char* name;
    const char* program; // skipped, with a message, where it is missing
    // A shell command in a folder holding u.bin; its output is dump.txt.
    const char* command;
    ImageFormat format;
    const char* error; // "" when the dump must read to the unit's bytes; else the start of the refusal
};

// The dumps as the real programs write them, and as they arrive after a
// copy: blanks added at line ends, comment headers, a lost or cut line,
// UTF-16 from PowerShell (iconv), an edited checksum.
const ProgramCase kProgramCases[] = {
    {"xxd", "xxd", "xxd u.bin > dump.txt", ImageFormat::Xxd, ""},
    {"xxd -g1 -c24 -u", "xxd", "xxd -g1 -c24 -u u.bin > dump.txt", ImageFormat::Xxd, ""},
    {"xxd with blanks after every line", "xxd", "xxd u.bin | sed 's/$/  \t/' > dump.txt", ImageFormat::Xxd, ""},
    {"xxd under a UTF-8 comment header", "xxd",
     "{ echo '# Prüfstand 3 — Los 7'; echo '#'; xxd u.bin; } > dump.txt", ImageFormat::Xxd, ""},
    {"xxd saved as UTF-16 with a byte order mark", "iconv", "xxd u.bin | iconv -f UTF-8 -t UTF-16 > dump.txt",
     ImageFormat::Xxd, ""},
    {"xxd saved as UTF-16LE, CR LF, no mark", "iconv",
     "xxd u.bin | sed 's/$/\r/' | iconv -f UTF-8 -t UTF-16LE > dump.txt", ImageFormat::Xxd, ""},
    {"xxd -p", "xxd", "xxd -p u.bin > dump.txt", ImageFormat::HexText, ""},
    {"xxd -p with blanks after every line", "xxd", "xxd -p u.bin | sed 's/$/ \t /' > dump.txt",
     ImageFormat::HexText, ""},
    {"xxd -p under comments of UTF-8 that outweigh the bytes", "xxd",
     "{ for i in $(seq 300); do echo '# 検査記録 温度 二十三度 湿度 四十五 検査員 山田 太郎 様 検査記録 温度'; done; "
     "xxd -p u.bin; } > dump.txt",
     ImageFormat::HexText, ""},
    {"xxd -i", "xxd", "xxd -i u.bin > dump.txt", ImageFormat::CArray, ""},
    {"hexdump -C", "hexdump", "hexdump -C u.bin > dump.txt", ImageFormat::HexdumpCanonical, ""},
    {"hexdump -C with blanks and a comment header", "hexdump",
     "{ echo '# unit 7'; hexdump -C u.bin | sed 's/$/ /'; } > dump.txt", ImageFormat::HexdumpCanonical, ""},
    {"hexdump -e with an address column but no colon", "hexdump",
     "hexdump -v -e '\"%08_ax  \" 16/1 \"%02x \" \"\\n\"' u.bin > dump.txt", ImageFormat::AddressedHex, ""},
    {"od -A x -t x1 -v", "od", "od -A x -t x1 -v u.bin > dump.txt", ImageFormat::OdBytes, ""},
    {"od -t x1 with blanks after every line", "od", "od -t x1 u.bin | sed 's/$/ \t/' > dump.txt",
     ImageFormat::OdBytes, ""},
    {"od -A d -t x1z", "od", "od -A d -t x1z u.bin > dump.txt", ImageFormat::OdBytes, ""},
    {"objcopy -O ihex", "objcopy", "objcopy -I binary -O ihex u.bin dump.txt", ImageFormat::IntelHex, ""},
    {"objcopy -O srec", "objcopy", "objcopy -I binary -O srec u.bin dump.txt", ImageFormat::SRecord, ""},
    {"objcopy -O srec --srec-forceS3", "objcopy", "objcopy -I binary -O srec --srec-forceS3 u.bin dump.txt",
     ImageFormat::SRecord, ""},
    // Refused, naming the format and what to do.
    {"od -A n (octal words)", "od", "od -A n u.bin > dump.txt", ImageFormat::OdWords,
     "od (words) line 1, column 2: this is od's output without addresses (-A n) of words"},
    {"od -A n -t x2", "od", "od -A n -t x2 -v u.bin > dump.txt", ImageFormat::OdWords,
     "od (words) line 1, column 2: this is od's output without addresses (-A n) of words"},
    {"od -A n -t o1", "od", "od -A n -t o1 -v u.bin > dump.txt", ImageFormat::OdWords,
     "od (words) line 1, column 2: this is od's output without addresses (-A n) of words"},
    {"od -A x -t d2", "od", "od -A x -t d2 u.bin > dump.txt", ImageFormat::OdWords,
     "od (words) line 1, column 8: this is od's output of words"},
    {"od -t x4", "od", "od -t x4 u.bin > dump.txt", ImageFormat::OdWords,
     "od (words) line 1, column 9: this is od's output of words"},
    {"hexdump's default", "hexdump", "hexdump u.bin > dump.txt", ImageFormat::HexdumpWords,
     "hexdump (16-bit words) line 1, column 9: this is hexdump's default output"},
    {"base64", "base64", "base64 u.bin > dump.txt", ImageFormat::Base64,
     "base64 line 1, column 1: this is base64 text, not a dump of hex bytes; decode it first with `base64 -d"},
    {"xxd -p with line 100 lost", "xxd", "xxd -p u.bin | sed '100d' > dump.txt", ImageFormat::HexText,
     "image is 8162 bytes long (hex text), not a whole number of 64-byte EEPROM pages"},
    {"xxd -p with line 100 cut short", "xxd", "xxd -p u.bin | sed '100s/....$//' > dump.txt", ImageFormat::HexText,
     "hex text line 100 holds 28 bytes where line 1 holds 30, and more lines follow it"},
    {"xxd -p with a doubled line", "xxd", "xxd -p u.bin | sed '100p' > dump.txt", ImageFormat::HexText,
     "image is 8222 bytes long (hex text), not a whole number of 64-byte EEPROM pages"},
    {"hexdump -e with line 3 lost", "hexdump",
     "hexdump -v -e '\"%08_ax  \" 16/1 \"%02x \" \"\\n\"' u.bin | sed '3d' > dump.txt",
     ImageFormat::AddressedHex,
     "address and hex bytes line 3, column 1: address 0x30 does not follow the 32 bytes before it"},
    {"Intel HEX with an edited byte", "objcopy",
     R"(objcopy -I binary -O ihex u.bin x.hex && sed '5s/^\(:10....00\)../\1AA/' x.hex > dump.txt)",
     ImageFormat::IntelHex, "Intel HEX line 5, column 42: checksum 0x"},
    {"Intel HEX cut short", "objcopy", "objcopy -I binary -O ihex u.bin x.hex && sed '$d' x.hex > dump.txt",
     ImageFormat::IntelHex, "Intel HEX line 512, column 1: no end-of-file record (:00000001FF): the file is cut short"},
    {"S-record with record 9 lost", "objcopy", "objcopy -I binary -O srec u.bin x.s && sed '10d' x.s > dump.txt",
     ImageFormat::SRecord, "S-record line 10, column 1: address 0x90 does not follow the 128 bytes before it"},
    {"xxd -i with a byte lost", "xxd", "xxd -i u.bin | sed '2s/0x..,//' > dump.txt", ImageFormat::CArray,
     "xxd -i C array line 686, column 26: the array's length is given as 8192, but it holds 8191 bytes"},
    {"UTF-16 with an odd last byte", "iconv",
     "{ xxd u.bin | iconv -f UTF-8 -t UTF-16LE; printf x; } > dump.txt", ImageFormat::Xxd,
     "UTF-16LE text: an odd last byte at offset "},
};

TEST(ImageInput, DumpsMadeByTheRealProgramsReadToTheUnitOrAreRefusedByName)
{
    const std::vector<uint8_t> unit = random_unit();
    ScratchDir dir;
    ASSERT_FALSE(dir.path().empty());
    {
        // The inner block closes the file, and so writes out its buffer, before a program reads
        // u.bin.
        std::ofstream out(dir.path() + "/u.bin", std::ios::binary);
        out.write(reinterpret_cast<const char*>(unit.data()), static_cast<std::streamsize>(unit.size()));
    }
    for (const ProgramCase& c : kProgramCases) {
        SCOPED_TRACE(c.name);
        // The message goes to the test's output so that a skipped case can be seen; the test as a
        // whole still passes.
        if (!have_program(c.program)) {
            std::printf("skipped \"%s\": %s is not installed\n", c.name, c.program);
            continue;
        }
        {
            // The command goes into a script file because it contains quotes, dollar signs and
            // backslashes of its own, which would need another layer of escaping inside the string
            // for system(). The block closes the file before sh reads it.
            std::ofstream script(dir.path() + "/make.sh");
            // The dump of the case before is removed first, so a command that writes nothing
            // cannot be judged by an old file. With set -e the script stops at a failing command
            // and its status reaches the ASSERT below.
            script << "set -e\nrm -f dump.txt\n" << c.command << "\n";
        }
        const std::string command = "cd '" + dir.path() + "' && sh make.sh";
        // A command that fails ends the whole test, not just its case: there would be no dump to
        // judge.
        ASSERT_EQ(std::system(command.c_str()), 0) << c.command;
        const std::vector<uint8_t> dump = file_bytes(dir.path() + "/dump.txt");
        const auto result = parse_eeprom_image(dump.data(), dump.size());
        EXPECT_EQ(result.format, c.format);
        if (*c.error == '\0') {
            ASSERT_TRUE(result.ok) << result.error;
            EXPECT_EQ(result.bytes, unit);
        } else {
            EXPECT_FALSE(result.ok);
            // rfind with position 0 can match at the start and nowhere else, so this is a test for
            // a prefix. The tails are left out because some depend on the unit's bytes or on the
            // size of the dump, such as the checksum after "checksum 0x".
            EXPECT_EQ(result.error.rfind(c.error, 0), 0u) << result.error;
        }
    }
}

// What lies beside the images in a lot folder is passed over; what may be
// a dump, whole or broken, is a unit. A note without one hex digit is text
// too, as a README is.
TEST(ImageInput, FilesBesideTheImagesAreToldFromDumps)
{
    // Texts with bytes above 0x7F or a leading NUL need care when a case is added: "\xbc" is cut
    // off from "ft" because f is a hex digit and would join the escape, and the raw bytes that
    // begin with NUL carry their length of 3.
    static const struct {
        const char* name;
        std::string bytes;
        const char* kind; // null: a unit
    } kCases[] = {
        {"a README", "Lot 7 from line 3\n", "text, not a dump"},
        {"a note without a hex digit", "hi\n", "text, not a dump"},
        {"a word and no line feed", "ok", "text, not a dump"},
        {"a note in UTF-8", "Los 7: gepr\xc3\xbc" "ft\n", "text, not a dump"},
        {"a PNG picture", "\x89PNG\r\n\x1a\n" + std::string(64, 'x'), "a PNG picture"},
        {"an empty file: a dump that failed", "", nullptr},
        {"a few raw bytes: a cut image", std::string("\0\x01\x02", 3), nullptr},
        {"a hex dump cut short", "00 01 02 03\n", nullptr},
        {"a raw image cut short", std::string(3000, '\xff'), nullptr},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> bytes = bytes_of(c.bytes);
        // A null result means that the file is to be read as a unit. Broken dumps must give null
        // too, so that they are reported as failed units and not silently passed over.
        const char* kind = zandrel_inspect::foreign_file_kind(bytes.data(), bytes.size());
        // Both sides become std::string so that the words are compared and not the addresses. Null
        // is replaced first, because a std::string must not be made from a null pointer.
        EXPECT_EQ(kind == nullptr ? std::string("(a unit)") : std::string(kind),
                  c.kind == nullptr ? std::string("(a unit)") : std::string(c.kind));
    }
}

// A folder's images come in the order of their paths, whatever order the
// file system lists them in: a subfolder whose name begins a file's name
// ("x" and "x-1.bin", "x.bin") sorts by the '/' that follows it.
TEST(InputList, FolderIsReadInTheOrderOfItsPaths)
{
    namespace fs = std::filesystem;
    // A writable array for mkdtemp to fill in. The images go into a folder "lot" below it, which
    // is what the list is opened on.
    char made[] = "/tmp/zandrel-input-list-XXXXXX";
    ASSERT_NE(mkdtemp(made), nullptr);
    const std::string lot = std::string(made) + "/lot";
    // The names surround '/', which is 0x2F: '!', '-' and '.' sort before it and '0' after it. The
    // right order is " space.bin", "X.bin", "x!/e.bin", "x-1.bin", "x-1/d.bin", "x.bin",
    // "x/a.bin", "x/b/c.bin", "x0.bin", "y", then the two names above ASCII. Sorting the entries
    // of a folder by bare name would put "x" first, and with it "x/a.bin" before "x-1.bin".
    const std::vector<std::string> files = {"x/a.bin",  "x/b/c.bin", "x-1.bin",     "x.bin",  "x0.bin", "X.bin",
                                            "x-1/d.bin", "x!/e.bin", " space.bin", "\xc3\xa9.bin", "\xff.bin", "y"};
    std::vector<std::string> expected;
    for (const std::string& f : files) {
        const fs::path path = lot + "/" + f;
        // The folder must exist before the file is made, since ofstream creates no folders. For a
        // folder that is already there the call does nothing.
        fs::create_directories(path.parent_path());
        // The temporary stream is closed at the end of the statement, so the file is complete
        // before the folder is read.
        std::ofstream(path) << "x";
        expected.push_back(path.string());
    }
    // std::string compares its characters as unsigned values, so "\xc3\xa9" and "\xff" come after
    // the ASCII names even where char is signed. The reader has to agree with this order byte for
    // byte, whatever the locale.
    std::sort(expected.begin(), expected.end());
    zandrel_inspect::InputList inputs;
    std::string error;
    ASSERT_TRUE(inputs.open({lot}, "", zandrel_inspect::WalkRules{}, error)) << error;
    std::vector<std::string> read;
    // The item is reused from one call to the next, so its path is copied out before next fills it
    // again. The loop ends when next returns false.
    for (zandrel_inspect::InputItem item; inputs.next(item);)
        read.push_back(item.path);
    // Compares the whole lists, so a file that is missing or given twice fails as well as one out
    // of place.
    EXPECT_EQ(read, expected);
    fs::remove_all(made);
}

} // namespace
