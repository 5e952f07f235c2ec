/* SPDX-License-Identifier: Apache-2.0 */
/*
 * libovrada_zandrel_eeprom: the calibration plug-in's interface to the host.
 *
 * The host loads the library, calls zandrel_eeprom_open_lib() and reaches
 * every operation through the returned eeprom_operation_table, passing its
 * calib_context each time. The plug-in keeps no state between calls; its only
 * output besides the host's records is the Android log (priority 6, tag
 * "ovrada-sensor").
 */
#ifndef ZANDREL_EEPROM_H
#define ZANDREL_EEPROM_H

#include <stdint.h>

#include "zandrel_calib_context.h"
#include "zandrel_eeprom_map.h"
#include "zandrel_rolloff.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Result of zandrel_check_module_info(): a plain integer. */
typedef int module_kind;
enum {
    MODULE_QORIN = 0,        /* focus actuator "ak7345" */
    MODULE_VELTA = 1,        /* focus actuator "wv560" */
    MODULE_NOT_SUPPORTED = 2 /* neither maker could be established */
};

/* Result of zandrel_goldenmodulecalibration_type(): a plain integer. */
typedef int golden_cal_source;
enum {
    GOLDEN_MODULE_CAL_EEPROM = 0,  /* crc_flags bit 0x04 set */
    GOLDEN_MODULE_CAL_SOFTWARE = 1 /* bit 0x04 clear */
};

typedef void (*calib_operation)(calib_context* ctx);

/*
 * The operation table: nine pointer-wide slots, read by position
 * (36 bytes on the 32-bit target). Slots 2, 6 and 7 are null; slot 4 holds
 * the host's own eeprom_whitebalance_calibration.
 */
typedef struct eeprom_operation_table {
    calib_operation get_calibration_items;   /* slot 0 */
    calib_operation format_calibration_data; /* slot 1 */
    void (*slot_2)(void);                    /* slot 2: null */
    calib_operation autofocus_calibration;   /* slot 3 */
    calib_operation whitebalance_calibration; /* slot 4: the host's routine */
    calib_operation lensshading_calibration; /* slot 5 */
    void (*slot_6)(void);                    /* slot 6: null */
    void (*slot_7)(void);                    /* slot 7: null */
    const char* (*get_actuator_name)(calib_context* ctx, const char** name_out); /* slot 8 */
} eeprom_operation_table;

/* Entry point: the same table on every call. */
const eeprom_operation_table* zandrel_eeprom_open_lib(void);

/* Module identification from the maker id byte (EEPROM byte 64); asks the
 * host for its configured actuator name only when the id is none of the
 * five known ones. */
module_kind zandrel_check_module_info(uint8_t id);

/* Slot 8: stores into *name_out the current value of QORIN_ACTUATOR (kind 0),
 * VELTA_ACTUATOR (kind 1) or null (kind 2), and returns the same address. */
const char* zandrel_get_actuator_name(calib_context* ctx, const char** name_out);

/* Slot 0: sets calib_items and af_module_id, logging each decision. */
void zandrel_get_calibration_items(calib_context* ctx);

/* GOLDEN_MODULE_CAL_EEPROM when crc_flags bit 0x04 is set. */
golden_cal_source zandrel_goldenmodulecalibration_type(calib_context* ctx);

/* Slot 1: autofocus words, unit white-balance ratios, golden arrays. */
void zandrel_format_calibration_data(calib_context* ctx);

/* Slot 3: logs the module kind; computes and writes nothing. */
void zandrel_autofocus_calibration(calib_context* ctx);

/* Rescales one 17 x 13 plane (221 floats) to the 13 x 10 mesh (130 floats)
 * of the sensor mode width x height (pixels). */
void mesh_rolloff_V4_ScaleMesh_latest(const float* src, float* dst, int32_t width, int32_t height);

/* Scales entries 0 .. 129 of the four planes so that their minimum is 1
 * (tables whose entries are all >= 1 are left as they are). */
void zandrel_normalize_rolloff_table(rolloff_table* table);

/* Slot 5: corrects the twelve rolloff tables by the golden/unit ratio. */
void zandrel_lensshading_calibration(calib_context* ctx);

/* Actuator names: writable pointers, read afresh at every use. */
extern const char* QORIN_ACTUATOR; /* "ak7345" */
extern const char* VELTA_ACTUATOR; /* "wv560" */

/* Imported from the host library libovrada2_sensor_modules. */
const char* sensor_init_get_actuator_name(int which); /* the plug-in passes 0 */
void eeprom_whitebalance_calibration(calib_context* ctx);

#ifdef __cplusplus
}
#endif

#endif /* ZANDREL_EEPROM_H */
