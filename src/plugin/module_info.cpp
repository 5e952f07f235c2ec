// SPDX-License-Identifier: Apache-2.0
// Module identification and the actuator-name operation.
#include <string.h>

#include "zandrel_eeprom.h"

#include "common/export.h"
#include "common/log.h"

// Writable, as the host may re-point them; every use reads the current value.
extern "C" {
ZANDREL_EXPORT_DATA const char* QORIN_ACTUATOR = "ak7345";
ZANDREL_EXPORT_DATA const char* VELTA_ACTUATOR = "wv560";
}

namespace {

constexpr uint8_t kQorinIdO = 0x4F; // 'O'
constexpr uint8_t kQorinIdD = 0x44; // 'D'
constexpr uint8_t kQorinIdE = 0x45; // 'E'
constexpr uint8_t kVeltaIdC = 0x43; // 'C'; 'S' (0x53) differs only in bit 0x10
constexpr uint8_t kVeltaIdCaseBit = 0x10;

// Whole-string, case-sensitive comparison. A null on either side never
// matches: the host's name may be null (the host library does not promise
// a string), and the host may re-point an actuator variable to null.
bool same_name(const char* configured, const char* expected)
{
    return configured != nullptr && expected != nullptr && strcmp(configured, expected) == 0;
}

} // namespace

ZANDREL_EXPORT module_kind zandrel_check_module_info(uint8_t id)
{
    if (id == kQorinIdO || id == kQorinIdD || id == kQorinIdE)
        return MODULE_QORIN;
    if ((id & ~kVeltaIdCaseBit) == kVeltaIdC)
        return MODULE_VELTA;

    // Only now is the host asked, afresh on every identification.
    const char* configured = sensor_init_get_actuator_name(0);
    if (same_name(configured, QORIN_ACTUATOR))
        return MODULE_QORIN;
    if (same_name(configured, VELTA_ACTUATOR))
        return MODULE_VELTA;
    return MODULE_NOT_SUPPORTED;
}

ZANDREL_EXPORT const char* zandrel_get_actuator_name(calib_context* ctx, const char** name_out)
{
    // A missing context or image leaves the module unknown: the answer is
    // the same null that kind 2 gets, and one line says why.
    const char* name = nullptr;
    if (ctx == nullptr) {
        // Nothing to identify; the host still gets a definite answer.
    } else if (ctx->eeprom_buf == nullptr) {
        ZANDREL_LOG("zandrel_get_actuator_name", 760, "%s:%d Null Pointer eeprom_buf\n");
    } else {
        switch (zandrel_check_module_info(ctx->eeprom_buf[EEPROM_MAKER_ID_OFFSET])) {
        case MODULE_QORIN:
            name = QORIN_ACTUATOR;
            break;
        case MODULE_VELTA:
            name = VELTA_ACTUATOR;
            break;
        default:
            break;
        }
    }
    // The host's location is written whenever it is given; a null name_out
    // is not written through, and the result carries the same address.
    if (name_out != nullptr)
        *name_out = name;
    return name;
}
