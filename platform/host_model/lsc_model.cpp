// SPDX-License-Identifier: Apache-2.0
#include "lsc_model.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "common/le_bytes.h"

namespace zandrel_host {

namespace {

struct LensDesign {
    double corner[ROLLOFF_PLANE_COUNT]; // gain at r = 1, planes 0 .. 3
    double quartic_share;               // s
};

const LensDesign kQorinLens = {{2.85, 2.42, 2.44, 2.18}, 0.35};
const LensDesign kVeltaLens = {{3.10, 2.66, 2.63, 2.35}, 0.45};

const LensDesign& lens(Maker maker)
{
    return maker == Maker::Qorin ? kQorinLens : kVeltaLens;
}

// Pixel array 4208 x 3120; its centre and half diagonal.
constexpr double kCentreX = 2104.0;
constexpr double kCentreY = 1560.0;
const double kHalfDiagonal = std::sqrt(kCentreX * kCentreX + kCentreY * kCentreY);

// Node spacing of the 17 x 13 mesh in pixels (131 and 130 half-resolution
// units), and of the 13 x 10 mesh of the full-array mode (176 units) with
// its first node 4 and 12 units before the array.
constexpr double kFullStepX = 262.0;
constexpr double kFullStepY = 260.0;
constexpr double kModeStep = 352.0;
constexpr double kModeStartX = -8.0;
constexpr double kModeStartY = -24.0;

double shading_gain(double corner, double s, double r)
{
    const double r2 = r * r;
    return 1.0 + (corner - 1.0) * ((1.0 - s) * r2 + s * r2 * r2);
}

// Per maker: autofocus slots at 132 .. 152, the two extra words at 404 and
// 406 (QORIN), the golden and the unit white-balance values (scale 4095).
struct MakerData {
    uint8_t maker_id;
    uint32_t af_slots[EEPROM_AF_SLOT_COUNT];
    uint16_t af_extra[2];
    uint32_t golden_wb[3];
    uint32_t unit_wb[3];
};

// Infinity positions (two measurements), macro positions (two), the
// mid-range code and, for VELTA, the start code of its driver; DAC codes of
// a 10-bit voice-coil driver.
const MakerData kQorin = {0x4F, {312, 318, 742, 750, 528, 0}, {40, 900}, {2333, 4095, 2613}, {2381, 4104, 2590}};
const MakerData kVelta = {0x43, {288, 295, 690, 702, 495, 140}, {0, 0}, {2398, 4095, 2541}, {2421, 4089, 2570}};

// splitmix64: a small generator with good statistics and no state beyond
// one word, so that a seed gives the same sequence everywhere.
struct Random {
    uint64_t state;
    uint64_t next()
    {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform in [-1, 1).
    double symmetric() { return static_cast<double>(next() >> 11) / 4503599627370496.0 - 1.0; }
};

void put_le16(std::vector<uint8_t>& bytes, size_t offset, uint16_t value)
{
    zandrel::write_le16(&bytes[offset], value);
}

void put_le32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value)
{
    zandrel::write_le32(&bytes[offset], value);
}

uint32_t vary(Random& random, uint32_t value, double fraction)
{
    return static_cast<uint32_t>(std::lround(value * (1.0 + fraction * random.symmetric())));
}

uint16_t to_fixed16(double gain)
{
    const long v = std::lround(gain * EEPROM_FIXED_POINT_ONE);
    return static_cast<uint16_t>(v < 0 ? 0 : (v > 0xFFFF ? 0xFFFF : v));
}

struct Illuminant {
    uint32_t kelvin;
    double plane_factor[ROLLOFF_PLANE_COUNT];
};

const Illuminant kIlluminants[3] = {
    {2850, {1.10, 1.00, 1.00, 0.90}},
    {4000, {1.04, 1.00, 1.00, 0.96}},
    {6500, {1.00, 1.00, 1.00, 1.00}},
};
const double kStrength[4] = {1.00, 0.92, 0.85, 0.78};

void put_float(std::vector<uint8_t>& bytes, size_t offset, float value)
{
    std::memcpy(&bytes[offset], &value, sizeof value);
}

} // namespace

module_kind kind_of(Maker maker)
{
    return maker == Maker::Qorin ? MODULE_QORIN : MODULE_VELTA;
}

Maker record_maker(module_kind kind)
{
    return kind == MODULE_VELTA ? Maker::Velta : Maker::Qorin;
}

double golden_gain(Maker maker, int plane, double r)
{
    const LensDesign& design = lens(maker);
    return shading_gain(design.corner[plane], design.quartic_share, r);
}

std::vector<uint8_t> make_sample_image(Maker maker, uint32_t seed)
{
    const MakerData& data = maker == Maker::Qorin ? kQorin : kVelta;
    const LensDesign& design = lens(maker);
    Random random{seed * 2ull + (maker == Maker::Qorin ? 0 : 1)};

    std::vector<uint8_t> image(kSampleImageBytes, 0xFF);
    image[EEPROM_MAKER_ID_OFFSET] = data.maker_id;

    // Autofocus codes vary by a few DAC steps from unit to unit.
    for (int n = 0; n < EEPROM_AF_SLOT_COUNT; ++n) {
        const uint32_t code = data.af_slots[n] == 0 ? 0 : data.af_slots[n] + static_cast<uint32_t>(6 + 6 * random.symmetric());
        put_le32(image, EEPROM_AF_OFFSET + EEPROM_AF_SLOT_STRIDE * n, code);
    }
    if (maker == Maker::Qorin) {
        put_le16(image, EEPROM_AF_EXTRA_WORD1_OFFSET, data.af_extra[0]);
        put_le16(image, EEPROM_AF_EXTRA_WORD2_OFFSET, data.af_extra[1]);
    }

    const size_t golden_at[3] = {EEPROM_GOLDEN_WB1_OFFSET, EEPROM_GOLDEN_WB2_OFFSET, EEPROM_GOLDEN_WB3_OFFSET};
    const size_t unit_at[3] = {EEPROM_UNIT_WB1_OFFSET, EEPROM_UNIT_WB2_OFFSET, EEPROM_UNIT_WB3_OFFSET};
    for (int k = 0; k < 3; ++k) {
        put_le32(image, golden_at[k], data.golden_wb[k]);
        // Colour ratios spread by up to 3 % across units, the green balance
        // by up to 0.5 %.
        put_le32(image, unit_at[k], vary(random, data.unit_wb[k], k == 1 ? 0.005 : 0.03));
    }

    const double shift_x = 0.25 * kFullStepX * random.symmetric();
    const double shift_y = 0.25 * kFullStepY * random.symmetric();
    const double unit_strength = 1.0 + 0.04 * random.symmetric();
    for (int plane = 0; plane < EEPROM_LSC_PLANE_COUNT; ++plane) {
        const double strength = unit_strength * (1.0 + 0.015 * random.symmetric());
        const double corner = 1.0 + (design.corner[plane] - 1.0) * strength;
        for (int i = 0; i < EEPROM_LSC_MESH_NODES; ++i) {
            const double x = kFullStepX * (i % EEPROM_LSC_MESH_COLUMNS) - (kCentreX + shift_x);
            const double y = kFullStepY * (i / EEPROM_LSC_MESH_COLUMNS) - (kCentreY + shift_y);
            const double r = std::sqrt(x * x + y * y) / kHalfDiagonal;
            const double gain = shading_gain(corner, design.quartic_share, r) * (1.0 + 0.002 * random.symmetric());
            put_le16(image, EEPROM_LSC_PLANE0_OFFSET + EEPROM_LSC_PLANE_BYTES * plane + 2 * i, to_fixed16(gain));
        }
    }
    return image;
}

std::vector<uint8_t> make_lsc_record(Maker maker)
{
    const LensDesign& design = lens(maker);
    std::vector<uint8_t> record(kModelRecordBytes, 0);

    for (int plane = 0; plane < ROLLOFF_PLANE_COUNT; ++plane) {
        for (int i = 0; i < ROLLOFF_PLANE_ENTRIES; ++i) {
            const double x = kFullStepX * (i % ROLLOFF_FULL_MESH_COLUMNS) - kCentreX;
            const double y = kFullStepY * (i / ROLLOFF_FULL_MESH_COLUMNS) - kCentreY;
            const double r = std::sqrt(x * x + y * y) / kHalfDiagonal;
            const double value = std::round(EEPROM_FIXED_POINT_ONE * golden_gain(maker, plane, r));
            put_float(record, LSC_GOLDEN_TABLE_OFFSET + offsetof(rolloff_table, plane) + sizeof(float) * (ROLLOFF_PLANE_ENTRIES * plane + i),
                      static_cast<float>(value));
        }
    }

    for (int t = 0; t < LSC_ROLLOFF_TABLE_COUNT; ++t) {
        const Illuminant& light = kIlluminants[t % 3];
        const size_t base = LSC_ROLLOFF_TABLE_OFFSET(t);
        const uint32_t header = light.kelvin;
        std::memcpy(&record[base], &header, sizeof header);
        double gains[ROLLOFF_PLANE_COUNT][ROLLOFF_MODE_MESH_ENTRIES];
        double smallest = HUGE_VAL;
        for (int plane = 0; plane < ROLLOFF_PLANE_COUNT; ++plane) {
            const double corner = 1.0 + (design.corner[plane] - 1.0) * kStrength[t / 3] * light.plane_factor[plane];
            for (int k = 0; k < ROLLOFF_MODE_MESH_ENTRIES; ++k) {
                const double x = kModeStartX + kModeStep * (k % ROLLOFF_MODE_MESH_COLUMNS) - kCentreX;
                const double y = kModeStartY + kModeStep * (k / ROLLOFF_MODE_MESH_COLUMNS) - kCentreY;
                gains[plane][k] = shading_gain(corner, design.quartic_share, std::sqrt(x * x + y * y) / kHalfDiagonal);
                smallest = std::fmin(smallest, gains[plane][k]);
            }
        }
        // No mode-mesh node sits exactly on the optical centre, so the
        // smallest gain is a little above 1; the host's tables are divided
        // by it, as the plug-in's renormalisation leaves them.
        for (int plane = 0; plane < ROLLOFF_PLANE_COUNT; ++plane)
            for (int k = 0; k < ROLLOFF_PLANE_ENTRIES; ++k) {
                const double gain = k < ROLLOFF_MODE_MESH_ENTRIES ? gains[plane][k] / smallest : 1.0;
                put_float(record, base + offsetof(rolloff_table, plane) + sizeof(float) * (ROLLOFF_PLANE_ENTRIES * plane + k),
                          static_cast<float>(gain));
            }
    }
    return record;
}

} // namespace zandrel_host
