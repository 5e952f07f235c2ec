// SPDX-License-Identifier: Apache-2.0
// Module identification, item selection and formatting, from the
// description: which maker, which items, which words and ratios, which lines.
#include "reference.h"

#include <string.h>

namespace reference {

namespace {

// The image's values are little-endian and unsigned.
uint32_t le32_at(const uint8_t* image, size_t offset)
{
    const uint8_t* p = image + offset;
    // Each byte is widened before its shift, since a byte of 0x80 or more shifted by 24 as a plain
    // int would reach the sign bit. Reading byte by byte needs no alignment and no particular host
    // byte order: 23 01 00 00 gives 0x123.
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

uint16_t le16_at(const uint8_t* image, size_t offset)
{
    // The bytes promote to int, where a shift by 8 reaches at most 0xFF00, so no widening is
    // needed: 34 12 gives 0x1234.
    return static_cast<uint16_t>(image[offset] | image[offset + 1] << 8);
}

// Two null names do not count as equal, so an unset host name cannot select a maker whose variable
// is also null. The null tests must come before strcmp, which may not be given null.
bool names_equal(const char* a, const char* b)
{
    return a != nullptr && b != nullptr && strcmp(a, b) == 0;
}

bool all_valid(const uint8_t* eeprom, size_t first, size_t second, size_t third)
{
    return wb_value_valid(le32_at(eeprom, first)) && wb_value_valid(le32_at(eeprom, second)) &&
           wb_value_valid(le32_at(eeprom, third));
}

// The count comes from the array's type, so it cannot drift from the list. Unused places stay 0.
template <unsigned N>
LogLines lines(const int (&numbers)[N])
{
    static_assert(N <= kMaxLines, "one operation logs at most kMaxLines lines");
    LogLines out = {};
    for (unsigned i = 0; i < N; ++i)
        out.numbers[i] = numbers[i];
    out.count = N;
    return out;
}

// Needed apart from lines() because C++ has no zero-length array to pass to it.
LogLines no_lines()
{
    return LogLines{};
}

} // namespace

float fixed_to_float(uint32_t stored)
{
    return static_cast<float>(stored) / 4095.0f;
}

bool wb_value_valid(uint32_t stored)
{
    // The raw integer is tested because conversion would blur it: 0xFFFFFFFE is valid, yet it
    // becomes the same float as 0xFFFFFFFF.
    return stored != 0u && stored != 0xFFFFFFFFu;
}

bool maker_id_decides(uint8_t id)
{
    // These ids must stay the same set as the two id tests in module_kind_for.
    return id == 0x4F || id == 0x44 || id == 0x45 || id == 0x43 || id == 0x53;
}

module_kind module_kind_for(uint8_t id, const ActuatorNames& names)
{
    if (id == 0x4F || id == 0x44 || id == 0x45)
        return MODULE_QORIN;
    if (id == 0x43 || id == 0x53)
        return MODULE_VELTA;
    // If both variables hold the same text, this test comes first and the module counts as QORIN.
    if (names_equal(names.configured, names.qorin))
        return MODULE_QORIN;
    if (names_equal(names.configured, names.velta))
        return MODULE_VELTA;
    return MODULE_NOT_SUPPORTED;
}

const char* actuator_name_for(module_kind kind, const ActuatorNames& names)
{
    if (kind == MODULE_QORIN)
        return names.qorin;
    if (kind == MODULE_VELTA)
        return names.velta;
    return nullptr;
}

golden_cal_source golden_source(uint8_t crc_flags)
{
    return (crc_flags & CRC_GOLDENMODULEDATA_MASK) != 0 ? GOLDEN_MODULE_CAL_EEPROM : GOLDEN_MODULE_CAL_SOFTWARE;
}

// There are three outcomes: vendor bit clear, unsupported module, and supported module. Only the
// last can offer items; the other two return early with every item at 0.
Items calibration_items(uint8_t crc_flags, const uint8_t* eeprom, module_kind kind)
{
    Items out = {};
    // On this path neither the image nor `kind` is read, and identifies stays false.
    if ((crc_flags & CRC_MODULEVENDOR_MASK) == 0) {
        static const int kVendorBitClear[] = {567, 617};
        out.lines = lines(kVendorBitClear);
        return out;
    }
    out.identifies = true;
    const uint8_t id = eeprom[EEPROM_MAKER_ID_OFFSET];
    // The module still counts as identified here, but the WB and LSC flags have no effect.
    if (kind == MODULE_NOT_SUPPORTED) {
        static const int kUnsupported[] = {570, 574, 617};
        out.lines = lines(kUnsupported);
        return out;
    }
    const bool golden_in_eeprom = golden_source(crc_flags) == GOLDEN_MODULE_CAL_EEPROM;
    static const int kEepromLines[] = {570, 576, 583, 592, 609, 614};
    static const int kSoftwareLines[] = {570, 576, 580, 596, 609, 614};
    out.lines = golden_in_eeprom ? lines(kEepromLines) : lines(kSoftwareLines);
    out.items[CALIB_ITEM_AF] = golden_in_eeprom ? 1 : 0;
    out.af_module_id = golden_in_eeprom ? id : 0;
    // White balance needs its flag and all three unit values. The golden bit and golden values
    // play no part, so WB can be offered while autofocus is not.
    out.items[CALIB_ITEM_WB] =
        (crc_flags & CRC_WB_MASK) != 0 &&
        all_valid(eeprom, EEPROM_UNIT_WB1_OFFSET, EEPROM_UNIT_WB2_OFFSET, EEPROM_UNIT_WB3_OFFSET);
    out.items[CALIB_ITEM_LSC] = (crc_flags & CRC_LSC_MASK) != 0;
    return out;
}

AutofocusWords autofocus_words(module_kind kind, const uint8_t* eeprom)
{
    AutofocusWords out = {};
    if (kind != MODULE_QORIN && kind != MODULE_VELTA)
        return out;
    // Slots 0 to 4 (both makers) and 5 (VELTA) give their low 16 bits.
    const int slots = kind == MODULE_VELTA ? 6 : 5;
    for (int slot = 0; slot < slots; ++slot) {
        out.written[1 + slot] = true;
        // The slot number is one behind the word number because word 0 is the module id. The cast
        // drops the upper half: a slot of 0x00010123 gives 0x0123.
        out.value[1 + slot] =
            static_cast<uint16_t>(le32_at(eeprom, EEPROM_AF_OFFSET + EEPROM_AF_SLOT_STRIDE * static_cast<size_t>(slot)));
    }
    // QORIN leaves word 6 unwritten and VELTA leaves 7 and 8; callers must check `written`, since
    // a value of 0 alone does not tell.
    if (kind == MODULE_QORIN) {
        out.written[7] = true;
        out.value[7] = le16_at(eeprom, EEPROM_AF_EXTRA_WORD1_OFFSET);
        out.written[8] = true;
        out.value[8] = le16_at(eeprom, EEPROM_AF_EXTRA_WORD2_OFFSET);
    }
    return out;
}

WhiteBalance white_balance(uint8_t crc_flags, const uint8_t* eeprom)
{
    WhiteBalance out = {};
    // The unit ratios are converted without a validity check: a stored 0 gives 0.0, and 0xFFFFFFFF
    // gives about 1048832.
    out.ratio1 = fixed_to_float(le32_at(eeprom, EEPROM_UNIT_WB1_OFFSET));
    out.ratio2 = fixed_to_float(le32_at(eeprom, EEPROM_UNIT_WB2_OFFSET));
    out.ratio3 = fixed_to_float(le32_at(eeprom, EEPROM_UNIT_WB3_OFFSET));
    out.golden_written =
        golden_source(crc_flags) == GOLDEN_MODULE_CAL_EEPROM &&
        all_valid(eeprom, EEPROM_GOLDEN_WB1_OFFSET, EEPROM_GOLDEN_WB2_OFFSET, EEPROM_GOLDEN_WB3_OFFSET);
    if (out.golden_written) {
        // The second and third golden values go crossed: 648 to golden_wb3.
        out.golden1 = fixed_to_float(le32_at(eeprom, EEPROM_GOLDEN_WB1_OFFSET));
        // With 4095, 819 and 273 stored in offset order, golden2 becomes about 0.0667 and golden3
        // 0.2.
        out.golden2 = fixed_to_float(le32_at(eeprom, EEPROM_GOLDEN_WB3_OFFSET));
        out.golden3 = fixed_to_float(le32_at(eeprom, EEPROM_GOLDEN_WB2_OFFSET));
    }
    return out;
}

// For QORIN a missing record is the only case that logs; VELTA logs either way, with two lines
// when the record is present.
LogLines format_lines(module_kind kind, bool autofocus_record)
{
    static const int kQorinNoRecord[] = {660};
    static const int kVeltaNoRecord[] = {632};
    static const int kVelta[] = {643, 644};
    if (kind == MODULE_QORIN)
        return autofocus_record ? no_lines() : lines(kQorinNoRecord);
    if (kind == MODULE_VELTA)
        return autofocus_record ? lines(kVelta) : lines(kVeltaNoRecord);
    return no_lines();
}

LogLines autofocus_hook_lines(module_kind kind)
{
    static const int kQorin[] = {740, 741};
    static const int kVelta[] = {743, 744};
    if (kind == MODULE_QORIN)
        return lines(kQorin);
    if (kind == MODULE_VELTA)
        return lines(kVelta);
    return no_lines();
}

} // namespace reference
