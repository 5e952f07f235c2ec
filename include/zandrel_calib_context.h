/* SPDX-License-Identifier: Apache-2.0 */
/*
 * The records that the host camera framework shares with the plug-in.
 *
 * The host owns, fills and frees every record here; the plug-in reads and
 * writes only the named fields. The reserved byte arrays stand for the
 * host's own bytes: no operation reads or writes them.
 *
 * Layouts are fixed to the byte on the 32-bit ARM target (4-byte pointers,
 * little-endian, IEEE 754 single-precision floats, 4-byte aligned records).
 * zandrel_layout_check.c asserts every offset below on each 32-bit build.
 *
 * On a 64-bit host each pointer takes 8 bytes, so the offsets that follow
 * the first pointer of calib_context cannot be kept there. The record is
 * then declared with the same members in the same order and natural
 * alignment: the fields after eeprom_buf move, and tools and tests on such
 * a host use the native declaration with offsetof(). The autofocus and
 * golden white-balance records hold no pointer and keep their offsets on
 * every target.
 */
#ifndef ZANDREL_CALIB_CONTEXT_H
#define ZANDREL_CALIB_CONTEXT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* crc_flags: a set bit says the CRC of that EEPROM section was correct.
 * Bits 0x01, 0x20, 0x40 and 0x80 are not read. */
#define CRC_MODULEVENDOR_MASK 0x02u
#define CRC_GOLDENMODULEDATA_MASK 0x04u
#define CRC_WB_MASK 0x08u
#define CRC_LSC_MASK 0x10u

/* calib_items indices (each entry 0 or 1). */
#define CALIB_ITEM_AF 0
#define CALIB_ITEM_WB 1
#define CALIB_ITEM_LSC 2
#define CALIB_ITEM_RESERVED 3 /* never offered: always 0 */
#define CALIB_ITEM_COUNT 4

/* Entries of wb_ratio1 and wb_ratio2, and of each golden white-balance array. */
#define WB_RATIO_ENTRIES 12

/*
 * Autofocus tuning record (af_tune_ptr). Only nine consecutive unsigned
 * 16-bit words, bytes 1588 .. 1605, belong to the plug-in:
 *
 *   offset  word  field          written by          value
 *   1588    0     af_module_id   item selection      maker id byte, or 0
 *   1590    1     infinity_pos1  formatting          EEPROM slot 132, low 16 bits
 *   1592    2     infinity_pos2  formatting          EEPROM slot 136, low 16 bits
 *   1594    3     af_word3       formatting          EEPROM slot 140, low 16 bits
 *   1596    4     af_word4       formatting          EEPROM slot 144, low 16 bits
 *   1598    5     af_word5       formatting          EEPROM slot 148, low 16 bits
 *   1600    6     af_word6       formatting, VELTA   EEPROM slot 152, low 16 bits
 *   1602    7     af_word7       formatting, QORIN   EEPROM word 404
 *   1604    8     af_word8       formatting, QORIN   EEPROM word 406
 *
 * The host's record may be longer; the plug-in touches nothing past 1605.
 */
typedef struct af_tune_record {
    uint8_t host_reserved[1588];
    uint16_t af_module_id;
    uint16_t infinity_pos1;
    uint16_t infinity_pos2;
    uint16_t af_word3;
    uint16_t af_word4;
    uint16_t af_word5;
    uint16_t af_word6;
    uint16_t af_word7;
    uint16_t af_word8;
} af_tune_record; /* 1606 bytes */

/*
 * White-balance golden record (wb_golden_ptr). The plug-in writes only three
 * arrays of twelve floats, back to back from byte 14928:
 *
 *   offset  field        filled from
 *   14928   golden_wb1   EEPROM golden value at 644
 *   14976   golden_wb2   EEPROM golden value at 652 (the third value)
 *   15024   golden_wb3   EEPROM golden value at 648 (the second value)
 */
typedef struct wb_golden_record {
    uint8_t host_reserved[14928];
    float golden_wb1[WB_RATIO_ENTRIES];
    float golden_wb2[WB_RATIO_ENTRIES];
    float golden_wb3[WB_RATIO_ENTRIES];
} wb_golden_record; /* 15072 bytes */

/*
 * Calibration context: the first argument of every operation.
 *
 *   offset (32-bit)  width  field          filled by  meaning
 *   4                1      crc_flags      host       CRC_*_MASK bits
 *   40               4      eeprom_buf     host       EEPROM image, >= 4288 bytes, only read
 *   48               4      wb_golden_ptr  host       wb_golden_record
 *   52               4      lsc_tune_ptr   host       lens-shading tuning record (rolloff tables)
 *   68               4      af_tune_ptr    host       af_tune_record, may be null
 *   80               16     calib_items    plug-in    four 0/1 flags (CALIB_ITEM_*)
 *   96               48     wb_ratio1      plug-in    unit WB value at 2440 / 4095, twelve times
 *   144              48     wb_ratio2      plug-in    unit WB value at 2444 / 4095, twelve times
 *   192              4      wb_ratio3      plug-in    unit WB value at 2448 / 4095
 *   16972            4      output_width   host       sensor output width, pixels (signed)
 *   16976            4      output_height  host       sensor output height, pixels (signed)
 *
 * 16980 bytes on the 32-bit target.
 */
typedef struct calib_context {
    uint8_t host_reserved0[4];
    uint8_t crc_flags;
    uint8_t host_reserved1[35];
    const uint8_t* eeprom_buf;
    uint8_t host_reserved2[4];
    wb_golden_record* wb_golden_ptr;
    void* lsc_tune_ptr;
    uint8_t host_reserved3[12];
    af_tune_record* af_tune_ptr;
    uint8_t host_reserved4[8];
    uint32_t calib_items[CALIB_ITEM_COUNT];
    float wb_ratio1[WB_RATIO_ENTRIES];
    float wb_ratio2[WB_RATIO_ENTRIES];
    float wb_ratio3;
    uint8_t host_reserved5[16776];
    int32_t output_width;
    int32_t output_height;
} calib_context;

#ifdef __cplusplus
}
#endif

#endif /* ZANDREL_CALIB_CONTEXT_H */
