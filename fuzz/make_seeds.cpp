// SPDX-License-Identifier: Apache-2.0
// Writes the hand-made seed inputs of the fuzz targets.
//
// The seeds start the fuzzers off on the paths that matter (each maker,
// each listed sensor mode, null pointers, NaN and infinite tables, extreme
// sizes, every form of EEPROM dump); what is committed in
// fuzz/corpus/<target> is what `scripts/reliability.sh minimize` makes of
// them and of what the fuzzers found. The camera-start seeds are encoded
// with the target's own layout (camera_start_input.h); the rescaler's input
// is a width, a height and raw source values (fuzz_rescaler.cpp), the dump
// reader's any bytes. When a layout changes, the old corpus means nothing:
// empty fuzz/corpus/<target>, run this program, then a long fuzz run and
// the minimisation.
//
//   fuzz_make_seeds DIR    writes seed-* files into DIR/<target>; existing
//                          files are kept
#include <stdint.h>
#include <stdio.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "camera_start_input.h"
#include "zandrel_eeprom.h"

namespace {

using namespace camera_start_input;
using Bytes = std::vector<uint8_t>;

// Every group's mask bit set; the unknown-id-by-name-binned seed takes the golden bit out again
// with `& ~`.
constexpr uint8_t kAllCrc = CRC_MODULEVENDOR_MASK | CRC_GOLDENMODULEDATA_MASK | CRC_WB_MASK | CRC_LSC_MASK;
// IEEE 754 single-precision bit patterns, held as integers so that put_le() emits exactly these
// bits and no float operation can alter a NaN on the way.
constexpr uint32_t kNan = 0x7FC00000u, kInf = 0x7F800000u, kNegInf = 0xFF800000u, kDenormal = 0x00000001u,
                   kNegZero = 0x80000000u;

// Appends the low byte first, the order in which ByteReader's u16() and u32() put a value
// together: 4208 is 0x1070, so four bytes give 70 10 00 00. `bytes` must not exceed 4, since
// shifting a 32-bit value by 32 or more is undefined.
void put_le(Bytes& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// `more` must be another vector than `out`: insert() does not allow a range taken from the vector
// that it grows.
Bytes& operator+=(Bytes& out, const Bytes& more)
{
    out.insert(out.end(), more.begin(), more.end());
    return out;
}

Bytes call(Call code, std::initializer_list<uint8_t> args = {})
{
    // The braces make a vector holding the one byte `code`; parentheses would make one of `code`
    // zero bytes.
    Bytes out{code};
    out.insert(out.end(), args);
    return out;
}

Bytes new_mode(int32_t width, int32_t height)
{
    // The signed sizes go out as their two's complement bits, so INT32_MAX becomes FF FF FF 7F.
    Bytes out{kNewSensorMode};
    put_le(out, static_cast<uint32_t>(width), 4);
    put_le(out, static_cast<uint32_t>(height), 4);
    return out;
}

// The seeds fill this by position, so moving a member changes what they mean. The order here is
// not quite the order of the bytes: encode() writes custom_name before patches. Those two have
// defaults, so a seed that needs neither can stop after its calls.
struct CameraStart {
    uint8_t crc;
    uint8_t nulls;
    BaseImage base;
    uint8_t name;
    Variables variables;
    int32_t width, height;
    std::vector<Bytes> calls;
    Bytes patches = {};
    std::string custom_name = {};
};

Bytes encode(const CameraStart& c)
{
    // The second byte shares its bits: the null-pointer flags take the low five, the base image
    // sits above them from kBaseImageShift. The mask keeps a stray flag from changing the image.
    Bytes out{c.crc, static_cast<uint8_t>((c.nulls & 0x1F) | c.base << kBaseImageShift), c.name, c.variables};
    put_le(out, static_cast<uint32_t>(c.width), 4);
    put_le(out, static_cast<uint32_t>(c.height), 4);
    // The count has a single byte, so a seed can hold at most 255 calls; 256 would be written as
    // 0. The steps follow with no lengths of their own, each one's size being implied by its code.
    out.push_back(static_cast<uint8_t>(c.calls.size()));
    for (const Bytes& step : c.calls)
        out += step;
    // Length byte, then the characters without a terminating NUL: "ak7345" gives 6 and six bytes.
    // With any other name index nothing is written, not even a zero length, and custom_name is
    // ignored.
    if (c.name == kCustomActuatorName) {
        out.push_back(static_cast<uint8_t>(c.custom_name.size()));
        out.insert(out.end(), c.custom_name.begin(), c.custom_name.end());
    }
    // Unlike the calls, the patches are written without a count, as the last thing in the input.
    out += c.patches;
    return out;
}

// Seven bytes: the code, the table, the plane and one 32-bit pattern. The value is passed as bits,
// not as a float, so that a seed can ask for one particular NaN or a negative zero. Table and
// plane are cut to a byte each.
Bytes table_fill(size_t table, size_t plane, uint32_t bits)
{
    Bytes out{kTableFill, static_cast<uint8_t>(table), static_cast<uint8_t>(plane)};
    put_le(out, bits, 4);
    return out;
}

// The number of values is stored in one byte ahead of them, so 255 is the limit. The four values
// in nan-golden-inf-rolloff make 5 + 4 * 4 = 21 bytes.
Bytes table_values(size_t table, size_t plane, uint8_t entry, std::initializer_list<uint32_t> values)
{
    Bytes out{kTableValues, static_cast<uint8_t>(table), static_cast<uint8_t>(plane), entry,
              static_cast<uint8_t>(values.size())};
    for (uint32_t v : values)
        put_le(out, v, 4);
    return out;
}

Bytes eeprom_bytes(uint16_t offset, const Bytes& data)
{
    Bytes out{kEepromBytes};
    put_le(out, offset, 2);
    // One byte of length, so a patch carries at most 255 bytes; a longer run has to be split or,
    // if it repeats one value, written with eeprom_fill16().
    out.push_back(static_cast<uint8_t>(data.size()));
    return out += data;
}

Bytes eeprom_fill16(uint16_t offset, uint16_t count, uint16_t value)
{
    Bytes out{kEepromFill16};
    put_le(out, offset, 2);
    put_le(out, count, 2);
    put_le(out, value, 2);
    return out;
}

// Takes the left side by value and appends to that copy, so neither operand changes and several
// patches can be chained in one expression.
Bytes operator+(Bytes a, const Bytes& b)
{
    return a += b;
}

// The name becomes part of a file name after "seed-", so it must be unique within its target:
// write_seeds() would take a second seed of the same name for an existing file and skip it.
struct Seed {
    const char* name;
    Bytes bytes;
};

std::vector<Seed> camera_start_seeds()
{
    // Positions in the table, not names: if its entries are reordered, the seeds still compile but
    // pick other actuators.
    const uint8_t kWv560 = 2, kNearMiss = 4; // kActuatorNames: "wv560", "ak7345 "
    std::vector<Seed> seeds = {
        {"qorin-full-array", encode({kAllCrc, 0, kQorinImage, 0, kVariablesAsLoaded, 4208, 3120, {call(kCameraStart)}})},
        {"velta-video-twice", encode({kAllCrc, 0, kVeltaImage, 0, kVariablesAsLoaded, 4144, 2332,
                                      {call(kCameraStart), call(kLensShading), call(kActuatorName)}})},
        {"unknown-id-by-name-binned",
         encode({kAllCrc & ~CRC_GOLDENMODULEDATA_MASK, 0, kUnknownIdImage, kWv560, kVariablesAsLoaded, 1024, 576,
                 {call(kItems), call(kFormat), call(kAutofocus), call(kLensShading), call(kActuatorName),
                  call(kGoldenSource)}})},
        {"all-pointers-null", encode({0xFF, 0x1F, kBlankImage, 0, kVariablesAsLoaded, 0, 0,
                                      {call(kItems), call(kFormat), call(kAutofocus), call(kLensShading),
                                       call(kActuatorName), call(kHostWhiteBalance), call(kGoldenSource),
                                       call(kNullContext)}})},
        {"nan-golden-inf-rolloff",
         encode({kAllCrc, 0, kShadedImage, 1, kVariablesAsLoaded, 1052, 780,
                 {call(kLensShading), call(kNormalizeTable, {3}), call(kNormalizeTable, {12})},
                 table_fill(kGoldenTable, 1, kNan) + table_fill(2, kAllPlanes, kInf) +
                     table_values(5, 0, 0, {kNegInf, kDenormal, 0, kNegZero})})},
        {"zero-unit-mesh", encode({kAllCrc, 0, kZeroMeshImage, 0, kVariablesAsLoaded, 4208, 3120, {call(kCameraStart)}})},
        {"extreme-sizes", encode({kAllCrc, 0, kQorinImage, 0, kVariablesAsLoaded, INT32_MIN, -1,
                                  {call(kLensShading), call(kRescalePlane, {0, 5}), new_mode(INT32_MAX, INT32_MAX),
                                   call(kRescalePlane, {3, 47}), new_mode(1, 1), call(kLensShading)}})},
        {"custom-name-swapped-variables",
         encode({kAllCrc, 0, kBlankImage, kCustomActuatorName, kVariablesSwapped, 2104, 1560,
                 {call(kCheckModuleInfo, {0x12}), call(kCheckModuleInfo, {0x53}), call(kItems), call(kActuatorName)},
                 eeprom_bytes(EEPROM_MAKER_ID_OFFSET, {0x00}), "ak7345"})},
        {"cleared-variables-near-miss", encode({kAllCrc, 0, kUnknownIdImage, kNearMiss, kVariablesCleared, 4208, 3120,
                                                {call(kItems), call(kActuatorName), call(kCheckModuleInfo, {0x4F})}})},
        {"erased-eeprom", encode({kAllCrc, kNullAutofocus, kErasedImage, kNearMiss, kVariablesMoved, 4209, 3121,
                                  {call(kCameraStart), call(kFormat)},
                                  eeprom_bytes(EEPROM_MAKER_ID_OFFSET, {'D'}) +
                                      eeprom_fill16(EEPROM_LSC_PLANE0_OFFSET, EEPROM_LSC_MESH_NODES, 0)})},
        {"golden-in-place-rescale", encode({kAllCrc, 0, kQorinImage, 0, kVariablesSame, 100, 42,
                                            {call(kRescalePlane, {2, 48 + 2}), call(kNormalizeTable, {12}),
                                             call(kHostWhiteBalance)}})},
        {"empty", {}},
    };
    return seeds;
}

// Eight bytes of size, then four for each value. Most seeds pass no values and so are eight bytes
// long.
Bytes rescaler(int32_t width, int32_t height, const std::vector<uint32_t>& values = {})
{
    Bytes out;
    put_le(out, static_cast<uint32_t>(width), 4);
    put_le(out, static_cast<uint32_t>(height), 4);
    for (uint32_t v : values)
        put_le(out, v, 4);
    return out;
}

std::vector<Seed> rescaler_seeds()
{
    std::vector<uint32_t> hostile;
    // Four rounds of six patterns give 24 values, so nan-inf-source is 8 + 24 * 4 = 104 bytes. The
    // last pattern is also a NaN, with the sign and every other bit set.
    for (int i = 0; i < 4; ++i)
        hostile.insert(hostile.end(), {kNan, kInf, kNegInf, kDenormal, kNegZero, 0xFFFFFFFFu});
    return {
        {"full-array", rescaler(4208, 3120)},   {"video-crop", rescaler(4144, 2332)},
        {"binned-crop", rescaler(1024, 576)},   {"binned-full", rescaler(1052, 780)},
        {"unlisted-quarter", rescaler(2104, 1560)}, {"odd-size", rescaler(4209, 3121)},
        {"smallest-inside", rescaler(100, 42)}, {"largest-inside", rescaler(4417, 3313)},
        {"zero", rescaler(0, 0)},               {"negative", rescaler(-1, -7)},
        {"int-limits", rescaler(INT32_MAX, INT32_MIN)}, {"nan-inf-source", rescaler(4208, 3120, hostile)},
    };
}

// A plausible EEPROM image: maker id, white balance, a shaded lens.
Bytes module_image()
{
    Bytes image(EEPROM_MIN_SIZE, 0);
    image[EEPROM_MAKER_ID_OFFSET] = 0x4F;
    // Overwrites bytes in place and checks no bounds, so `at + bytes` must stay within
    // EEPROM_MIN_SIZE.
    auto le = [&](size_t at, uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            image[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    le(EEPROM_GOLDEN_WB1_OFFSET, 4095, 4);
    le(EEPROM_GOLDEN_WB2_OFFSET, 819, 4);
    le(EEPROM_GOLDEN_WB3_OFFSET, 273, 4);
    le(EEPROM_UNIT_WB1_OFFSET, 4000, 4);
    le(EEPROM_UNIT_WB2_OFFSET, 4100, 4);
    le(EEPROM_UNIT_WB3_OFFSET, 4200, 4);
    // Writes the nodes of all planes as one unbroken run of 16-bit values. They stay between 3000
    // and 4999: node 0 gets 3000, node 1 gets 3013, and node 154 wraps round to 3002.
    for (int i = 0; i < EEPROM_LSC_PLANE_COUNT * EEPROM_LSC_MESH_NODES; ++i)
        le(EEPROM_LSC_PLANE0_OFFSET + 2 * static_cast<size_t>(i), static_cast<uint16_t>(3000 + (i * 13) % 2000), 2);
    return image;
}

// The first `count` bytes as hex text, `per_line` to a line, each token
// printed with `token` and joined by `separator`, after an address printed
// with `address` (none when null).
std::string hex_lines(const Bytes& data, size_t count, size_t per_line, const char* address, const char* separator,
                      const char* token)
{
    // `per_line` must not be 0, or the loop would never advance, and `count` must not exceed
    // data.size(). The two formats must each take one integer, and each result must fit the
    // 32-byte buffer or it is cut short.
    std::string out;
    char buffer[32];
    for (size_t at = 0; at < count; at += per_line) {
        if (address != nullptr) {
            snprintf(buffer, sizeof buffer, address, static_cast<unsigned>(at));
            out += buffer;
            out += ' ';
        }
        // The second condition ends a short last line: 40 bytes at 16 to a line give lines of 16,
        // 16 and 8. That line gets its newline too.
        for (size_t i = at; i < at + per_line && i < count; ++i) {
            if (i > at)
                out += separator;
            snprintf(buffer, sizeof buffer, token, data[i]);
            out += buffer;
        }
        out += '\n';
    }
    return out;
}

Bytes text(const std::string& s)
{
    // Built from the string's iterators, so a NUL inside the text is kept. The hex-stray-nul seed
    // relies on this, and passes its length of 10 explicitly because a plain literal would end at
    // the NUL.
    return Bytes(s.begin(), s.end());
}

std::vector<Seed> image_input_seeds()
{
    const Bytes image = module_image();
    std::string crlf;
    for (char c : hex_lines(image, 40, 16, nullptr, ", ", "0x%02X")) {
        if (c == '\n')
            crlf += '\r';
        crlf += c;
    }
    // An i2cdump of one erased 256-byte page.
    std::string i2cdump_page = "     0  1  2  3  4  5  6  7  8  9  a  b  c  d  e  f    0123456789abcdef\n";
    // Rows run from "00: " to "f0: ", sixteen bytes each. The text column is all dots because 0xff
    // is not a printable character.
    for (int row = 0; row < 16; ++row) {
        char address[8];
        snprintf(address, sizeof address, "%02x: ", 16 * row);
        i2cdump_page += address;
        for (int i = 0; i < 16; ++i)
            i2cdump_page += i == 0 ? "ff" : " ff";
        i2cdump_page += "    " + std::string(16, '.') + "\n";
    }
    // A raw image whose line ends a terminal turned into CR LF.
    Bytes pty_damaged(image.begin(), image.begin() + 200);
    // The two extra bytes push everything from offset 200 on back by two, 302 bytes in all. The
    // image must have at least 300 bytes for these ranges to exist.
    pty_damaged += Bytes{'\r', '\n'};
    pty_damaged.insert(pty_damaged.end(), image.begin() + 200, image.begin() + 300);
    // Several texts turn on their addresses. In address-gap the first line holds two bytes, yet
    // the next claims offset 4 instead of 2. In hexdump-canonical-repeat the `*` stands for the
    // rows at 0x10 and 0x20, and the closing 0x32 is 0x30 plus the two bytes of the last row.
    return {
        {"raw-image", image},
        {"raw-short", Bytes(image.begin(), image.begin() + 100)},
        {"xxd-plain-image", text(hex_lines(image, image.size(), 30, nullptr, "", "%02x"))},
        {"addressed-short", text("# module 0x4F\n" + hex_lines(image, 48, 16, "%04X:", " ", "%02X"))},
        {"tokens-commas-crlf-bom", text("\xEF\xBB\xBF" + crlf)},
        {"address-gap", text("0000: 4f 00\n0004: 00\n")},
        {"bad-digit", text("0000: 4g\n")},
        {"odd-digits", text("abc\n")},
        {"colon-in-token", text("00 11:22\n")},
        {"address-too-large", text("0x1000000000000000000: 00\n")},
        {"comment-only", text("# nothing here\n\n")},
        {"empty", {}},
        // The line dumps engineers paste, and the word dumps that are refused.
        {"xxd", text("00000000: 4f00 ff12 4142 4344  O...ABCD\n00000008: 2020 0a7e              .~\n")},
        {"xxd-g1-c4-upper", text("00000000: 4F 00 FF 12  O...\n00000004: 41 42        AB\n")},
        {"hexdump-canonical-repeat",
         text("00000000  ff ff ff ff ff ff ff ff  ff ff ff ff ff ff ff ff  |................|\n*\n"
              "00000030  4f 41                                             |OA|\n00000032\n")},
        {"od-hex-repeat", text("000000 ff ff ff ff\n*\n000010 4f\n000011\n")},
        {"od-decimal", text("0000000 41 42 43 44 45 46 47 48\n0000008 49\n0000009\n")},
        {"i2cdump-page", text(i2cdump_page)},
        {"hexdump-words", text("0000000 004f 12ff\n0000004\n")},
        {"od-words", text("0000000 000117 011377\n0000004\n")},
        {"hex-stray-nul", text(std::string("4f00ff12\n\0", 10))},
        {"raw-pty-damaged", pty_damaged},
    };
}

bool write_seeds(const std::filesystem::path& root, const char* target, const std::vector<Seed>& seeds)
{
    const std::filesystem::path folder = root / target;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // The error code decides, not the return value: create_directories() also returns false when
    // the folder is already there.
    if (ec) {
        fprintf(stderr, "%s: %s\n", folder.c_str(), ec.message().c_str());
        return false;
    }
    for (const Seed& seed : seeds) {
        const std::filesystem::path path = folder / (std::string("seed-") + seed.name);
        // A file is kept even if its seed has since changed here, so the old one must be deleted
        // before a new version can be written.
        if (std::filesystem::exists(path, ec))
            continue;
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(seed.bytes.data()), static_cast<std::streamsize>(seed.bytes.size()));
        // Closing flushes what is still buffered, so the stream is tested only afterwards; a full
        // disk may not show until then.
        out.close();
        if (!out) {
            fprintf(stderr, "%s: cannot write\n", path.c_str());
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: %s DIR   (writes DIR/<target>/seed-*)\n", argv[0]);
        return 2;
    }
    const std::filesystem::path root = argv[1];
    // Stops at the first target that fails; seeds written before that stay in place. The exit
    // status is 1 for such a failure and 2 for wrong usage.
    const bool ok = write_seeds(root, "camera_start", camera_start_seeds()) &&
                    write_seeds(root, "rescaler", rescaler_seeds()) &&
                    write_seeds(root, "image_input", image_input_seeds());
    return ok ? 0 : 1;
}
