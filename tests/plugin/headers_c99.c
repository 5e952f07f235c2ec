/* SPDX-License-Identifier: Apache-2.0 */
/* The public headers are plain C: this file compiles them as strict C99. */
#include "zandrel_eeprom.h"

/* Every operation has the type of its slot. */
static const eeprom_operation_table kSlotsTypeCheck = {
    zandrel_get_calibration_items, zandrel_format_calibration_data, 0, zandrel_autofocus_calibration,
    eeprom_whitebalance_calibration, zandrel_lensshading_calibration, 0, 0, zandrel_get_actuator_name,
};

const eeprom_operation_table* zandrel_headers_c99_check(void)
{
    return &kSlotsTypeCheck;
}
