/* SPDX-License-Identifier: Apache-2.0 */
/*
 * The host reads these records by byte position: on every 32-bit build each
 * field must lie exactly where the host expects it. Compiled as C, so it also
 * proves that the public headers are valid C.
 */
#include <stddef.h>

#include "zandrel_eeprom.h"

/* The arguments are turned into message text as they are written at the call, so a failure names
   the record, the field and the expected byte. An offset given as a macro name would appear as
   that name, not as its number. The field may be an array element such as plane[1], because
   offsetof accepts subscripts. */
#define ASSERT_OFFSET(type, field, offset) \
    _Static_assert(offsetof(type, field) == (offset), #type "." #field " must lie at byte " #offset)
#define ASSERT_SIZE(type, size) _Static_assert(sizeof(type) == (size), #type " must be " #size " bytes")

/* No pointer in these: the same offsets on every target. */
ASSERT_OFFSET(af_tune_record, af_module_id, 1588);
/* The words from af_module_id on are two bytes apart without a gap, and the last one at 1604 ends
   the record at 1606. The formatting tests walk these fields as one array of nine 16-bit words, so
   a field inserted between them would break that walk too. */
ASSERT_OFFSET(af_tune_record, infinity_pos1, 1590);
ASSERT_OFFSET(af_tune_record, infinity_pos2, 1592);
ASSERT_OFFSET(af_tune_record, af_word3, 1594);
ASSERT_OFFSET(af_tune_record, af_word4, 1596);
ASSERT_OFFSET(af_tune_record, af_word5, 1598);
ASSERT_OFFSET(af_tune_record, af_word6, 1600);
ASSERT_OFFSET(af_tune_record, af_word7, 1602);
ASSERT_OFFSET(af_tune_record, af_word8, 1604);
ASSERT_SIZE(af_tune_record, 1606);

/* The three float arrays are 48 bytes apart, room for twelve 4-byte entries each, and the third
   ends at 15024 + 48 = 15072, the size of the record. */
ASSERT_OFFSET(wb_golden_record, golden_wb1, 14928);
ASSERT_OFFSET(wb_golden_record, golden_wb2, 14976);
ASSERT_OFFSET(wb_golden_record, golden_wb3, 15024);
ASSERT_SIZE(wb_golden_record, 15072);

/* A plane takes 884 bytes, which is 17 x 13 floats, so plane n lies at 4 + 884 n behind the 4-byte
   header. Four planes end at 4 + 3536 = 3540, the distance between neighbouring tables below. */
ASSERT_OFFSET(rolloff_table, header, 0);
ASSERT_OFFSET(rolloff_table, plane[0], 4);
ASSERT_OFFSET(rolloff_table, plane[1], 888);
ASSERT_OFFSET(rolloff_table, plane[2], 1772);
ASSERT_OFFSET(rolloff_table, plane[3], 2656);
ASSERT_SIZE(rolloff_table, LSC_ROLLOFF_TABLE_BYTES);
/* These three checks chain the regions together, so that resizing one cannot silently shift the
   next. In numbers, table 5 ends at 19540 + 3540 = 23080, the golden table at 26620, and the gap
   fills the 15440 bytes up to table 6 at 42060. */
_Static_assert(LSC_ROLLOFF_TABLE_OFFSET(5) + LSC_ROLLOFF_TABLE_BYTES == LSC_GOLDEN_TABLE_OFFSET,
               "the golden table follows rolloff table 5");
_Static_assert(LSC_GOLDEN_TABLE_OFFSET + LSC_ROLLOFF_TABLE_BYTES == LSC_HOST_GAP_OFFSET,
               "the host's gap follows the golden table");
_Static_assert(LSC_HOST_GAP_OFFSET + LSC_HOST_GAP_BYTES == LSC_ROLLOFF_TABLE6_OFFSET,
               "rolloff table 6 follows the host's gap");
/* Each table by its own name, where the host looks for it, and where the
 * indexed form puts it: neither may drift from the other. */
#define ASSERT_TABLE(n, offset)                                                                        \
    _Static_assert(LSC_ROLLOFF_TABLE##n##_OFFSET == (offset), "rolloff table " #n " lies at byte " #offset); \
    _Static_assert(LSC_ROLLOFF_TABLE_OFFSET(n) == LSC_ROLLOFF_TABLE##n##_OFFSET, "rolloff table " #n " by index")
/* The offsets run in two series with a step of 3540: 1840 + 3540 n for tables 0 to 5, and 42060 +
   3540 (n - 6) for tables 6 to 11. An indexed form that ignored the break after table 5 would fail
   from table 6 on. */
ASSERT_TABLE(0, 1840);
ASSERT_TABLE(1, 5380);
ASSERT_TABLE(2, 8920);
ASSERT_TABLE(3, 12460);
ASSERT_TABLE(4, 16000);
ASSERT_TABLE(5, 19540);
ASSERT_TABLE(6, 42060);
ASSERT_TABLE(7, 45600);
ASSERT_TABLE(8, 49140);
ASSERT_TABLE(9, 52680);
ASSERT_TABLE(10, 56220);
ASSERT_TABLE(11, 59760);
_Static_assert(LSC_ROLLOFF_TABLES_0_5_OFFSET == LSC_ROLLOFF_TABLE0_OFFSET, "tables 0 to 5 begin with table 0");
_Static_assert(LSC_ROLLOFF_TABLES_6_11_OFFSET == LSC_ROLLOFF_TABLE6_OFFSET, "tables 6 to 11 begin with table 6");
_Static_assert(LSC_GOLDEN_TABLE_OFFSET == 23080, "the golden table lies at byte 23080");
/* Subscript 130 names the position just past entry 129, so the sum is a byte count, not the offset
   of the last entry: 59760 + 2656 + 130 * 4 = 62936. The rest of the 221-entry plane is not
   needed. */
_Static_assert(LSC_ROLLOFF_TABLE11_OFFSET + offsetof(rolloff_table, plane[3][ROLLOFF_MODE_MESH_ENTRIES]) ==
                   LSC_TUNE_MIN_SIZE,
               "the last byte touched is entry 129 of plane 3 of rolloff table 11");

_Static_assert(EEPROM_MIN_SIZE == 4288, "the last byte read is 4287");

#if UINTPTR_MAX == 0xFFFFFFFFu
/* This record holds pointers, so its offsets are fixed numbers only where a pointer takes four
   bytes. */
ASSERT_OFFSET(calib_context, crc_flags, 4);
ASSERT_OFFSET(calib_context, eeprom_buf, 40);
ASSERT_OFFSET(calib_context, wb_golden_ptr, 48);
ASSERT_OFFSET(calib_context, lsc_tune_ptr, 52);
ASSERT_OFFSET(calib_context, af_tune_ptr, 68);
/* The four item entries are four bytes each and end at 96, exactly where wb_ratio1 begins; a fifth
   entry would push the ratios and all later fields out of place. */
ASSERT_OFFSET(calib_context, calib_items, 80);
ASSERT_OFFSET(calib_context, calib_items[1], 84);
ASSERT_OFFSET(calib_context, calib_items[2], 88);
ASSERT_OFFSET(calib_context, calib_items[3], 92);
ASSERT_OFFSET(calib_context, wb_ratio1, 96);
ASSERT_OFFSET(calib_context, wb_ratio2, 144);
ASSERT_OFFSET(calib_context, wb_ratio3, 192);
/* The bytes between wb_ratio3 and this field are held in place only by this offset, so a change of
   size in that stretch shows up here. */
ASSERT_OFFSET(calib_context, output_width, 16972);
ASSERT_OFFSET(calib_context, output_height, 16976);
ASSERT_SIZE(calib_context, 16980);

/* The table in entry.cpp is initialized by position, so this order decides which routine the host
   reaches through each slot. The empty slots 2, 6 and 7 must stay, or the later operations would
   move down. */
ASSERT_OFFSET(eeprom_operation_table, get_calibration_items, 0);
ASSERT_OFFSET(eeprom_operation_table, format_calibration_data, 4);
ASSERT_OFFSET(eeprom_operation_table, slot_2, 8);
ASSERT_OFFSET(eeprom_operation_table, autofocus_calibration, 12);
ASSERT_OFFSET(eeprom_operation_table, whitebalance_calibration, 16);
ASSERT_OFFSET(eeprom_operation_table, lensshading_calibration, 20);
ASSERT_OFFSET(eeprom_operation_table, slot_6, 24);
ASSERT_OFFSET(eeprom_operation_table, slot_7, 28);
ASSERT_OFFSET(eeprom_operation_table, get_actuator_name, 32);
ASSERT_SIZE(eeprom_operation_table, 36);
_Static_assert(sizeof(module_kind) == 4 && sizeof(golden_cal_source) == 4, "plain 32-bit integers");
#else
/* 64-bit hosts: the table is still nine pointer-wide slots in order. */
ASSERT_SIZE(eeprom_operation_table, 9 * sizeof(void*));
#endif
