/* SPDX-License-Identifier: Apache-2.0 */
/*
 * Positions of the calibration values in a camera module's EEPROM image.
 *
 * The module makers program these positions; they are a hardware format.
 * Offsets are bytes from the first byte of the image; every multi-byte value
 * is unsigned little-endian. The plug-in only reads the image and reads no
 * byte beyond EEPROM_MIN_SIZE - 1 (the last byte of lens-shading plane 3).
 */
#ifndef ZANDREL_EEPROM_MAP_H
#define ZANDREL_EEPROM_MAP_H

/* Maker id byte: 'O', 'D', 'E' are QORIN modules, 'C', 'S' VELTA modules. */
#define EEPROM_MAKER_ID_OFFSET 64

/* Autofocus area (AF_offset): six 32-bit slots of which only the low 16 bits
 * are used; slot n lies at EEPROM_AF_OFFSET + 4 n. */
#define EEPROM_AF_OFFSET 132
#define EEPROM_AF_SLOT_COUNT 6
#define EEPROM_AF_SLOT_STRIDE 4
/* Two whole 16-bit words, QORIN modules only. */
#define EEPROM_AF_EXTRA_WORD1_OFFSET 404
#define EEPROM_AF_EXTRA_WORD2_OFFSET 406

/* White balance: 32-bit fixed point, scale 4095 (4095 is 1.0); a stored 0 or
 * 0xFFFFFFFF marks a value invalid. */
#define EEPROM_GOLDEN_WB1_OFFSET 644
#define EEPROM_GOLDEN_WB2_OFFSET 648
#define EEPROM_GOLDEN_WB3_OFFSET 652
#define EEPROM_UNIT_WB1_OFFSET 2440
#define EEPROM_UNIT_WB2_OFFSET 2444
#define EEPROM_UNIT_WB3_OFFSET 2448
#define EEPROM_WB_INVALID_LOW 0x00000000u
#define EEPROM_WB_INVALID_HIGH 0xFFFFFFFFu

/* Fixed-point scale of white-balance values and lens-shading gains. */
#define EEPROM_FIXED_POINT_ONE 4095

/* Lens shading: four planes of 17 x 13 unsigned 16-bit gains (scale 4095),
 * back to back; value i of plane p (row i / 17, column i % 17) lies at
 * EEPROM_LSC_PLANE0_OFFSET + EEPROM_LSC_PLANE_BYTES p + 2 i. */
#define EEPROM_LSC_PLANE0_OFFSET 2520
#define EEPROM_LSC_PLANE_COUNT 4
#define EEPROM_LSC_MESH_COLUMNS 17
#define EEPROM_LSC_MESH_ROWS 13
#define EEPROM_LSC_MESH_NODES (EEPROM_LSC_MESH_COLUMNS * EEPROM_LSC_MESH_ROWS) /* 221 */
#define EEPROM_LSC_PLANE_BYTES (2 * EEPROM_LSC_MESH_NODES)                     /* 442 */

/* Bytes 0 .. 4287: the image must hold at least this many. */
#define EEPROM_MIN_SIZE (EEPROM_LSC_PLANE0_OFFSET + EEPROM_LSC_PLANE_COUNT * EEPROM_LSC_PLANE_BYTES)

#endif /* ZANDREL_EEPROM_MAP_H */
