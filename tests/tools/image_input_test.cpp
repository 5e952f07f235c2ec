// The reader of EEPROM dumps: format detection, the hex text grammar and
// its messages, and the size check. Expected bytes and messages are written
// out by hand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image_input.h"

namespace {

using zandrel_inspect::decode_hex_text;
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
    {"a zero byte makes it raw", std::string("4f 00\n\0", 7), ImageFormat::Raw},
    {"an erased byte makes it raw", "4f \xFF", ImageFormat::Raw},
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

} // namespace
