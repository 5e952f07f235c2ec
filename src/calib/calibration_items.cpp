// SPDX-License-Identifier: Apache-2.0
// Calibration item selection (slot 0) and the golden-data source.
#include "zandrel_eeprom.h"

#include "common/export.h"
#include "common/fixed_point.h"
#include "common/le_bytes.h"
#include "common/log.h"

namespace {

constexpr const char* kName = "zandrel_get_calibration_items";

// The unit's white balance is offered only when its CRC passed and none of
// its three values is erased (0) or unprogrammed (all ones).
uint32_t wb_item(const calib_context* ctx)
{
    if ((ctx->crc_flags & CRC_WB_MASK) == 0)
        return 0;
    const uint8_t* eeprom = ctx->eeprom_buf;
    return zandrel::wb_value_valid(zandrel::read_le32(eeprom + EEPROM_UNIT_WB1_OFFSET)) &&
                   zandrel::wb_value_valid(zandrel::read_le32(eeprom + EEPROM_UNIT_WB2_OFFSET)) &&
                   zandrel::wb_value_valid(zandrel::read_le32(eeprom + EEPROM_UNIT_WB3_OFFSET))
               ? 1
               : 0;
}

// af_tune_ptr may be null: the flags do not depend on the autofocus record,
// so the word is simply not written then.
void set_af_module_id(calib_context* ctx, uint16_t value)
{
    if (ctx->af_tune_ptr != nullptr)
        ctx->af_tune_ptr->af_module_id = value;
}

void offer_nothing(calib_context* ctx)
{
    ZANDREL_LOG(kName, 617, "%s:%d NOTHING SUPORTED\n");
    set_af_module_id(ctx, 0);
    for (uint32_t& item : ctx->calib_items)
        item = 0;
}

} // namespace

ZANDREL_EXPORT golden_cal_source zandrel_goldenmodulecalibration_type(calib_context* ctx)
{
    // Without a context there are no CRC results: the golden data are not
    // known to be in the EEPROM.
    if (ctx == nullptr)
        return GOLDEN_MODULE_CAL_SOFTWARE;
    return (ctx->crc_flags & CRC_GOLDENMODULEDATA_MASK) ? GOLDEN_MODULE_CAL_EEPROM
                                                          : GOLDEN_MODULE_CAL_SOFTWARE;
}

ZANDREL_EXPORT void zandrel_get_calibration_items(calib_context* ctx)
{
    if (ctx == nullptr)
        return;
    set_af_module_id(ctx, 0);

    if ((ctx->crc_flags & CRC_MODULEVENDOR_MASK) == 0) {
        ZANDREL_LOG(kName, 567, "%s:%d CRC_MODULEVENDOR_MASK Not SET\n");
        offer_nothing(ctx);
        return;
    }
    // Without the image the module cannot be identified: nothing is offered.
    if (ctx->eeprom_buf == nullptr) {
        ZANDREL_LOG(kName, 565, "%s:%d Null Pointer eeprom_buf\n");
        offer_nothing(ctx);
        return;
    }

    const uint8_t id = ctx->eeprom_buf[EEPROM_MAKER_ID_OFFSET];
    ZANDREL_LOG(kName, 570, "%s:%d manufacturer->id = 0x%X\n", static_cast<unsigned>(id));
    if (zandrel_check_module_info(id) == MODULE_NOT_SUPPORTED) {
        ZANDREL_LOG(kName, 574, "%s:%d MODULE_NOT_SUPPORTED manufacturer->id = 0x%X\n",
                    static_cast<unsigned>(id));
        offer_nothing(ctx);
        return;
    }

    ZANDREL_LOG(kName, 576, "%s:%d else GOLDEN_MODULE calibration supported\n");
    if (zandrel_goldenmodulecalibration_type(ctx) == GOLDEN_MODULE_CAL_SOFTWARE) {
        ZANDREL_LOG(kName, 580, "%s:%d GOLDEN_MODULE_CAL_SOFTWARE\n");
        ctx->calib_items[CALIB_ITEM_AF] = 0;
        set_af_module_id(ctx, 0);
        ZANDREL_LOG(kName, 596, "%s:%d CRC_GOLDENMODULEDATA_MASK NOT SET afc is FALSE\n");
    } else {
        ZANDREL_LOG(kName, 583, "%s:%d GOLDEN_MODULE_CAL_EEPROM\n");
        ctx->calib_items[CALIB_ITEM_AF] = 1;
        set_af_module_id(ctx, id); // the byte itself, widened with zeros
        ZANDREL_LOG(kName, 592, "%s:%d GOLDEN_MODULE_CAL_EEPROM af is TRUE\n");
    }

    // Lines 609 and 614 print the items as stored, on both golden sources.
    ctx->calib_items[CALIB_ITEM_WB] = wb_item(ctx);
    ZANDREL_LOG(kName, 609, "%s:%d GOLDEN_MODULE_CAL_EEPROM WB is %d\n",
                static_cast<int>(ctx->calib_items[CALIB_ITEM_WB]));
    ctx->calib_items[CALIB_ITEM_LSC] = (ctx->crc_flags & CRC_LSC_MASK) ? 1 : 0;
    ZANDREL_LOG(kName, 614, "%s:%d GOLDEN_MODULE_CAL_EEPROM LSC is %d\n",
                static_cast<int>(ctx->calib_items[CALIB_ITEM_LSC]));
    ctx->calib_items[CALIB_ITEM_RESERVED] = 0;
}
