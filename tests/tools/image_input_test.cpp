// The reader of EEPROM dumps: format detection, the hex text grammar and
// its messages, and the size check. Expected bytes and messages are written
// out by hand.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "input/image_input.h"

namespace {

using zandrel_inspect::decode_hex_text;
using zandrel_inspect::decode_image;
using zandrel_inspect::detect_image_format;
using zandrel_inspect::ImageFormat;
using zandrel_inspect::parse_eeprom_image;

std::vector<uint8_t> bytes_of(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

struct HexCase {
    const char* name;
    std::string text;
    std::vector<uint8_t> bytes; // when error is empty
    const char* error;          // the whole message, or "" when the text is good
};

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

TEST(ImageInput, HexTextGrammar)
{
    for (const HexCase& c : kHexCases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> text = bytes_of(c.text);
        const auto result = decode_hex_text(text.data(), text.size());
        if (*c.error == '\0') {
            EXPECT_TRUE(result.ok) << result.error;
            EXPECT_EQ(result.bytes, c.bytes);
        } else {
            EXPECT_FALSE(result.ok);
            EXPECT_EQ(result.error, c.error);
            EXPECT_TRUE(result.bytes.empty());
        }
    }
}

struct DetectCase {
    const char* name;
    std::string bytes;
    ImageFormat format;
};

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
    {"a byte order mark alone is no hex digit", "\xEF\xBB\xBF", ImageFormat::Raw},
    {"white space only", " \n\t", ImageFormat::Raw},
    {"empty", "", ImageFormat::Raw},
};

TEST(ImageInput, FormatDetection)
{
    for (const DetectCase& c : kDetectCases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> bytes = bytes_of(c.bytes);
        EXPECT_EQ(detect_image_format(bytes.data(), bytes.size()), c.format);
    }
    EXPECT_EQ(detect_image_format(nullptr, 0), ImageFormat::Raw);
}

TEST(ImageInput, ImageMustHoldTheLastLensShadingByte)
{
    std::vector<uint8_t> raw(4287, 0xFF);
    auto short_raw = parse_eeprom_image(raw.data(), raw.size());
    EXPECT_FALSE(short_raw.ok);
    EXPECT_EQ(short_raw.format, ImageFormat::Raw);
    EXPECT_EQ(short_raw.error, "image is 4287 bytes long (raw binary); it must hold at least 4288 bytes");

    raw.push_back(0x00);
    auto exact = parse_eeprom_image(raw.data(), raw.size());
    EXPECT_TRUE(exact.ok) << exact.error;
    EXPECT_EQ(exact.bytes, raw);

    // Longer images are kept whole.
    raw.resize(8192, 0x5A);
    EXPECT_EQ(parse_eeprom_image(raw.data(), raw.size()).bytes, raw);

    // The count is of decoded bytes, not of characters.
    std::string hex;
    for (int i = 0; i < 4287; ++i)
        hex += "a5 ";
    const std::vector<uint8_t> short_text = bytes_of(hex);
    auto short_hex = parse_eeprom_image(short_text.data(), short_text.size());
    EXPECT_EQ(short_hex.format, ImageFormat::HexText);
    EXPECT_EQ(short_hex.error, "image is 4287 bytes long (hex text); it must hold at least 4288 bytes");
    const std::vector<uint8_t> full_text = bytes_of(hex + "0x5a\n");
    auto full_hex = parse_eeprom_image(full_text.data(), full_text.size());
    ASSERT_TRUE(full_hex.ok) << full_hex.error;
    EXPECT_EQ(full_hex.bytes.size(), 4288u);
    EXPECT_EQ(full_hex.bytes.front(), 0xA5);
    EXPECT_EQ(full_hex.bytes.back(), 0x5A);

    auto none = parse_eeprom_image(nullptr, 100);
    EXPECT_FALSE(none.ok);
    EXPECT_EQ(none.error, "image is 0 bytes long (raw binary); it must hold at least 4288 bytes");
}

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
    std::vector<uint8_t> image;
    for (uint8_t c = 'A'; c <= 'P'; ++c)
        image.push_back(c);
    image.insert(image.end(), 48, 0xFF);
    for (uint8_t c : {0x00, 0x20, 0x7E, 0x7F, 0x0A})
        image.push_back(c);
    return image;
}();

const char kFfLine16[] = "ff ff ff ff ff ff ff ff ff ff ff ff ff ff ff ff";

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
    {"xxd -p", "4142434445464748494a4b4c4d4e4f50ffffffffffffffffffffffffffff\n"
               "ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff\n"
               "ffffffff00207e7f0a\n",
     ImageFormat::HexText},
    {"hex pairs with a UTF-8 comment",
     "# Prüfstand 3, Los 7\n41 42 43 44 45 46 47 48 49 4a 4b 4c 4d 4e 4f 50\n" + std::string(kFfLine16) + "\n" +
         kFfLine16 + "\n" + kFfLine16 + "\n00 20 7e 7f 0a\n",
     ImageFormat::HexText},
};

TEST(ImageInput, EveryDumpFormatReadsToTheRawBytes)
{
    for (const DumpCase& c : kDumpCases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> text = bytes_of(c.text);
        const auto result = decode_image(text.data(), text.size());
        EXPECT_EQ(result.format, c.format);
        ASSERT_TRUE(result.ok) << result.error;
        EXPECT_EQ(result.bytes, kSmallImage);
        EXPECT_TRUE(result.warnings.empty());
    }
}

// An i2cdump table of `pages` pages of 256 bytes, byte i of page p being
// (i + p) & 0xFF, as i2cdump prints it.
std::string i2cdump_table(int pages, std::vector<uint8_t>& bytes)
{
    std::string text;
    for (int p = 0; p < pages; ++p) {
        text += "     0  1  2  3  4  5  6  7  8  9  a  b  c  d  e  f    0123456789abcdef\n";
        for (int row = 0; row < 16; ++row) {
            char head[8];
            std::snprintf(head, sizeof head, "%02x:", row * 16);
            text += head;
            std::string chars;
            for (int i = 0; i < 16; ++i) {
                const uint8_t b = static_cast<uint8_t>(row * 16 + i + p);
                bytes.push_back(b);
                char pair[8];
                std::snprintf(pair, sizeof pair, " %02x", b);
                text += pair;
                chars += b == 0x00 || b == 0xFF ? '.' : (b < 0x20 || b > 0x7E) ? '?' : static_cast<char>(b);
            }
            text += "    " + chars + "\n";
        }
        text += "\n";
    }
    return text;
}

TEST(ImageInput, I2cdumpPagesFollowOneAnother)
{
    std::vector<uint8_t> expected;
    const std::vector<uint8_t> text = bytes_of(i2cdump_table(17, expected));
    const auto result = parse_eeprom_image(text.data(), text.size());
    EXPECT_EQ(result.format, ImageFormat::I2cdump);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.bytes.size(), 17u * 256u);
    EXPECT_EQ(result.bytes, expected);
}

struct RefusedCase {
    const char* name;
    std::string text;
    ImageFormat format;
    const char* error; // the whole message
};

const char kUseInstead[] = "dump the EEPROM with `xxd FILE`, `hexdump -C FILE` or `od -A x -t x1 -v FILE` instead";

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
    {"binary bytes after an xxd dump", "00000000: 4142 4344  ABCD\n\xFF\xFF\x01", ImageFormat::Xxd,
     "xxd line 2, column 1: byte 0xFF is not text, in a file that is otherwise a text dump (3 such bytes, the first "
     "at offset 26)"},
};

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
    EXPECT_NE(std::string(kRefusedCases[0].error).find(kUseInstead), std::string::npos);
}

TEST(ImageInput, RawImageWarnsOfTerminalDamageAndPartPages)
{
    // An 8192-byte image with six line feeds, copied through a pty: CR LF.
    std::vector<uint8_t> image(8192, 0xFF);
    for (size_t at : {100u, 900u, 2000u, 4000u, 5000u, 8000u})
        image[at] = 0x0A;
    std::vector<uint8_t> damaged;
    for (uint8_t b : image) {
        if (b == 0x0A)
            damaged.push_back(0x0D);
        damaged.push_back(b);
    }
    std::vector<uint8_t> whole_with_crlf = image;
    whole_with_crlf[99] = 0x0D; // one CR LF pair among lone LFs: no warning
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
        EXPECT_EQ(result.warnings, c.warnings);
    }
}

} // namespace
