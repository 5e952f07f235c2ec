// SPDX-License-Identifier: Apache-2.0
// Calibration data formatting (slot 1) and the autofocus hook (slot 3).
#include "zandrel_eeprom.h"

#include "common/export.h"
#include "common/fixed_point.h"
#include "common/le_bytes.h"
#include "common/log.h"

ZANDREL_FLOAT_CODE_BEGIN

namespace {

using zandrel::fixed_to_float;
using zandrel::read_le16;
using zandrel::read_le32;

// An autofocus slot is a 32-bit word of which only the low half is used.
uint16_t af_slot(const uint8_t* eeprom, int slot)
{
    return static_cast<uint16_t>(read_le32(eeprom + EEPROM_AF_OFFSET + EEPROM_AF_SLOT_STRIDE * slot));
}

// Slots 0 to 4 go to the same five words for both makers.
void write_common_af_words(af_tune_record* af, const uint8_t* eeprom)
{
    af->infinity_pos1 = af_slot(eeprom, 0);
    af->infinity_pos2 = af_slot(eeprom, 1);
    af->af_word3 = af_slot(eeprom, 2);
    af->af_word4 = af_slot(eeprom, 3);
    af->af_word5 = af_slot(eeprom, 4);
}

// The VELTA and QORIN paths log under their own names,
// "zandrel_format_afdata" and "zandrel_format_qorin_afdata", which the
// host's engineers grep for.
void format_velta_af(calib_context* ctx, const uint8_t* eeprom)
{
    constexpr const char* kName = "zandrel_format_afdata";
    af_tune_record* af = ctx->af_tune_ptr;
    if (af == nullptr) {
        ZANDREL_LOG(kName, 632, "%s:%d Null Pointer af_tune_ptr\n");
        return;
    }
    write_common_af_words(af, eeprom);
    af->af_word6 = af_slot(eeprom, 5);
    // The second line reads infinity_pos2 back from the host's record.
    ZANDREL_LOG(kName, 643, "%s:%d calib_ptr->infinity_pos1 = %d, AF[AF_offset] = %d\n",
                static_cast<int>(af->infinity_pos1), static_cast<int>(eeprom[EEPROM_AF_OFFSET]));
    ZANDREL_LOG(kName, 644, "%s:%d calib_ptr->infinity_pos2 = %d, AF[AF_offset+4] = %d\n",
                static_cast<int>(af->infinity_pos2), static_cast<int>(eeprom[EEPROM_AF_OFFSET + 4]));
}

void format_qorin_af(calib_context* ctx, const uint8_t* eeprom)
{
    af_tune_record* af = ctx->af_tune_ptr;
    if (af == nullptr) {
        ZANDREL_LOG("zandrel_format_qorin_afdata", 660, "%s:%d Null Pointer af_tune_ptr\n");
        return;
    }
    write_common_af_words(af, eeprom);
    af->af_word7 = read_le16(eeprom + EEPROM_AF_EXTRA_WORD1_OFFSET);
    af->af_word8 = read_le16(eeprom + EEPROM_AF_EXTRA_WORD2_OFFSET);
}

void fill(float* array, float value)
{
    for (int i = 0; i < WB_RATIO_ENTRIES; ++i)
        array[i] = value;
}

// The unit's values are converted without any test: a value the item
// selection refused is still converted here.
void format_unit_wb(calib_context* ctx, const uint8_t* eeprom)
{
    fill(ctx->wb_ratio1, fixed_to_float(read_le32(eeprom + EEPROM_UNIT_WB1_OFFSET)));
    fill(ctx->wb_ratio2, fixed_to_float(read_le32(eeprom + EEPROM_UNIT_WB2_OFFSET)));
    ctx->wb_ratio3 = fixed_to_float(read_le32(eeprom + EEPROM_UNIT_WB3_OFFSET));
}

void format_golden_wb(calib_context* ctx, const uint8_t* eeprom)
{
    if (zandrel_goldenmodulecalibration_type(ctx) == GOLDEN_MODULE_CAL_SOFTWARE)
        return;
    const uint32_t wb1 = read_le32(eeprom + EEPROM_GOLDEN_WB1_OFFSET);
    const uint32_t wb2 = read_le32(eeprom + EEPROM_GOLDEN_WB2_OFFSET);
    const uint32_t wb3 = read_le32(eeprom + EEPROM_GOLDEN_WB3_OFFSET);
    if (!zandrel::wb_value_valid(wb1) || !zandrel::wb_value_valid(wb2) || !zandrel::wb_value_valid(wb3))
        return;
    wb_golden_record* golden = ctx->wb_golden_ptr;
    if (golden == nullptr) {
        // Valid golden values with nowhere to put them: say so once.
        ZANDREL_LOG("zandrel_format_calibration_data", 712, "%s:%d Null Pointer wb_golden_ptr\n");
        return;
    }
    // The host's arrays are crossed: the second value (648) fills
    // golden_wb3 and the third (652) golden_wb2.
    fill(golden->golden_wb1, fixed_to_float(wb1));
    fill(golden->golden_wb3, fixed_to_float(wb2));
    fill(golden->golden_wb2, fixed_to_float(wb3));
}

} // namespace

ZANDREL_EXPORT void zandrel_format_calibration_data(calib_context* ctx)
{
    if (ctx == nullptr)
        return;
    const uint8_t* eeprom = ctx->eeprom_buf;
    // Every value comes from the image: without it nothing is written.
    if (eeprom == nullptr) {
        ZANDREL_LOG("zandrel_format_calibration_data", 700, "%s:%d Null Pointer eeprom_buf\n");
        return;
    }

    switch (zandrel_check_module_info(eeprom[EEPROM_MAKER_ID_OFFSET])) {
    case MODULE_QORIN:
        format_qorin_af(ctx, eeprom);
        break;
    case MODULE_VELTA:
        format_velta_af(ctx, eeprom);
        break;
    default: // MODULE_NOT_SUPPORTED: no autofocus words, no message
        break;
    }
    format_unit_wb(ctx, eeprom);
    format_golden_wb(ctx, eeprom);
}

ZANDREL_EXPORT void zandrel_autofocus_calibration(calib_context* ctx)
{
    constexpr const char* kName = "zandrel_autofocus_calibration";
    if (ctx == nullptr)
        return;
    if (ctx->eeprom_buf == nullptr) {
        ZANDREL_LOG(kName, 738, "%s:%d Null Pointer eeprom_buf\n");
        return;
    }
    switch (zandrel_check_module_info(ctx->eeprom_buf[EEPROM_MAKER_ID_OFFSET])) {
    case MODULE_QORIN:
        ZANDREL_LOG(kName, 740, "%s:%d MODULE_QORIN\n");
        ZANDREL_LOG(kName, 741, "%s:%d QV Algorithm has to do the calibration\n");
        break;
    case MODULE_VELTA:
        ZANDREL_LOG(kName, 743, "%s:%d MODULE_VELTA\n");
        ZANDREL_LOG(kName, 744, "%s:%d QV Algorithm has to do the calibration\n");
        break;
    default:
        break;
    }
}

ZANDREL_FLOAT_CODE_END
