/* SPDX-License-Identifier: Apache-2.0 */
/*
 * Lens-shading tables shared with the host.
 *
 * rolloff_table (3540 bytes, 4-byte aligned):
 *
 *   offset  size  content
 *   0       4     header word: the host's, never read or written
 *   4       884   plane 0: 221 floats
 *   888     884   plane 1
 *   1772    884   plane 2
 *   2656    884   plane 3
 *
 * A plane holds a full 17 x 13 mesh (13 rows of 17, row after row), or, after
 * rescaling to a sensor mode, the 13 x 10 mode mesh in its first 130 entries
 * (10 rows of 13). The four planes are the sensor's colour channels in EEPROM
 * order.
 */
#ifndef ZANDREL_ROLLOFF_H
#define ZANDREL_ROLLOFF_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ROLLOFF_PLANE_COUNT 4
#define ROLLOFF_PLANE_ENTRIES 221 /* full mesh: 17 columns x 13 rows */
#define ROLLOFF_FULL_MESH_COLUMNS 17
#define ROLLOFF_FULL_MESH_ROWS 13
#define ROLLOFF_MODE_MESH_COLUMNS 13
#define ROLLOFF_MODE_MESH_ROWS 10
#define ROLLOFF_MODE_MESH_ENTRIES (ROLLOFF_MODE_MESH_COLUMNS * ROLLOFF_MODE_MESH_ROWS) /* 130 */

typedef struct rolloff_table {
    uint32_t header; /* the host's */
    float plane[ROLLOFF_PLANE_COUNT][ROLLOFF_PLANE_ENTRIES];
} rolloff_table;

/*
 * Lens-shading tuning record (lsc_tune_ptr), word-aligned, owned by the host.
 * The plug-in uses thirteen rolloff_table layouts in it:
 *
 *   offset         table
 *   1840 + 3540 n  rolloff table n,     n = 0 .. 5
 *   23080          golden table (golden module's 17 x 13 mesh, scale 4095)
 *   42060 + 3540 n rolloff table 6 + n, n = 0 .. 5
 *
 * Bytes 0 .. 1839 and 26620 .. 42059 are the host's; nothing past byte 62935
 * (entry 129 of plane 3 of rolloff table 11) is read or written.
 */
#define LSC_ROLLOFF_TABLE_COUNT 12
#define LSC_ROLLOFF_TABLE_BYTES 3540
#define LSC_ROLLOFF_TABLES_0_5_OFFSET 1840
#define LSC_GOLDEN_TABLE_OFFSET 23080
#define LSC_ROLLOFF_TABLES_6_11_OFFSET 42060

#define LSC_ROLLOFF_TABLE0_OFFSET 1840
#define LSC_ROLLOFF_TABLE1_OFFSET 5380
#define LSC_ROLLOFF_TABLE2_OFFSET 8920
#define LSC_ROLLOFF_TABLE3_OFFSET 12460
#define LSC_ROLLOFF_TABLE4_OFFSET 16000
#define LSC_ROLLOFF_TABLE5_OFFSET 19540
#define LSC_ROLLOFF_TABLE6_OFFSET 42060
#define LSC_ROLLOFF_TABLE7_OFFSET 45600
#define LSC_ROLLOFF_TABLE8_OFFSET 49140
#define LSC_ROLLOFF_TABLE9_OFFSET 52680
#define LSC_ROLLOFF_TABLE10_OFFSET 56220
#define LSC_ROLLOFF_TABLE11_OFFSET 59760

/* Byte offset of rolloff table n (0 .. 11) in the record. */
#define LSC_ROLLOFF_TABLE_OFFSET(n)                                               \
    ((n) < 6 ? LSC_ROLLOFF_TABLES_0_5_OFFSET + LSC_ROLLOFF_TABLE_BYTES * (n)     \
             : LSC_ROLLOFF_TABLES_6_11_OFFSET + LSC_ROLLOFF_TABLE_BYTES * ((n) - 6))

/* The host's bytes between the golden table and rolloff table 6. */
#define LSC_HOST_GAP_OFFSET 26620
#define LSC_HOST_GAP_BYTES 15440

/* One past the last byte the plug-in touches (62935): a record must hold at
 * least this many bytes. */
#define LSC_TUNE_MIN_SIZE 62936

#ifdef __cplusplus
}
#endif

#endif /* ZANDREL_ROLLOFF_H */
