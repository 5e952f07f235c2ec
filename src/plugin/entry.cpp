// SPDX-License-Identifier: Apache-2.0
// Entry point and operation table.
#include "zandrel_eeprom.h"

#include "common/export.h"

namespace {

// One table for the life of the library. Slot 4 is the host's own routine:
// the dynamic linker fills it when it resolves the import at load time, and
// nothing changes the table afterwards (it sits in RELRO memory).
const eeprom_operation_table kOperationTable = {
    zandrel_get_calibration_items,   // 0
    zandrel_format_calibration_data, // 1
    nullptr,                         // 2
    zandrel_autofocus_calibration,   // 3
    eeprom_whitebalance_calibration, // 4
    zandrel_lensshading_calibration, // 5
    nullptr,                         // 6
    nullptr,                         // 7
    zandrel_get_actuator_name,       // 8
};

} // namespace

ZANDREL_EXPORT const eeprom_operation_table* zandrel_eeprom_open_lib(void)
{
    return &kOperationTable;
}
