// SPDX-License-Identifier: Apache-2.0
// Synthetic but plausible calibration data: the EEPROM image of a module
// fresh from the factory line, and the host's lens-shading tuning record.
//
// Lens model. A phone camera lens lets less light reach the corners of the
// sensor than its centre (vignetting); the shading gain that undoes it is
//
//   gain(r) = 1 + (corner - 1) * ((1 - s) * r^2 + s * r^4)
//
// where r is the distance from the optical centre divided by the half
// diagonal of the 4208 x 3120 pixel array (r = 1 at a corner of the array),
// "corner" the gain there and s the share of the fourth-order term. Each
// maker's lens has its own corner gain per colour channel; plane 0 falls off
// most, as red does behind an infrared-cut filter, plane 3 least, as blue:
//
//   maker  corner gain, planes 0 .. 3   s      maker id
//   QORIN  2.85  2.42  2.44  2.18       0.35   0x4F 'O'
//   VELTA  3.10  2.66  2.63  2.35       0.45   0x43 'C'
//
// Mesh geometry. The optical centre of the golden lens is the centre of the
// array, (2104, 1560) pixels. The 17 x 13 EEPROM and golden meshes have node
// (row, col) at (262 col, 260 row) pixels, as the rescaler places them, so
// node (6, 8) lies 8 pixels left of the centre. The 13 x 10 mode mesh of
// 4208 x 3120 has node (i, j) at (352 j - 8, 352 i - 24) pixels.
//
// A unit differs from the golden module as one lens from another of the same
// design: its optical centre moves by up to a quarter of a node spacing, its
// fall-off is up to 4 % stronger or weaker (up to 1.5 % more per channel),
// and every node carries up to 0.2 % of noise. These deviations come from a
// seeded generator (seed 1 for the shipped samples), so the same seed gives
// the same bytes on every machine.
//
// EEPROM image (8192 bytes, the size of a 64-kbit part): every byte 0xFF as
// erased, except the values the plug-in reads (the maker id, six autofocus
// slots with their upper halves 0, the two extra autofocus words, three
// golden and three unit white-balance values, the four lens-shading planes
// as round(4095 * gain)).
//
// Lens-shading tuning record (kModelRecordBytes, host bytes 0; it reaches
// to the end of rolloff table 11, past the last byte the plug-in touches):
//   - golden table: the maker's golden lens, 4095 * gain rounded to whole
//     numbers (the EEPROM scale), all 221 nodes of each plane;
//   - twelve rolloff tables, table t for illuminant t % 3 (A 2850 K, TL84
//     4000 K, D65 6500 K: the header word holds that colour temperature) and
//     strength set t / 3 (1.00, 0.92, 0.85, 0.78 of the full correction, as a
//     host softens shading correction in low light). Entries 0 .. 129 hold the
//     golden gain at the mode-mesh nodes with the corner term scaled by the
//     strength and, per illuminant, by 1.10 / 1.00 / 1.00 / 0.90 (A), 1.04 /
//     1.00 / 1.00 / 0.96 (TL84) or 1 (D65) for planes 0 .. 3, the whole table
//     divided by its smallest gain so that this is exactly 1; entries 130 ..
//     220, which the host does not use, hold 1.0.
#ifndef ZANDREL_HOST_MODEL_LSC_MODEL_H
#define ZANDREL_HOST_MODEL_LSC_MODEL_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "zandrel_eeprom.h"

namespace zandrel_host {

enum class Maker { Qorin, Velta };

// The kind the plug-in names a maker's modules.
module_kind kind_of(Maker maker);

// Whose lens-shading record the host takes for a module of that kind: the
// host keeps a record per module design, the model one per maker, and
// QORIN's stands in for a module the plug-in does not support.
Maker record_maker(module_kind kind);

constexpr size_t kSampleImageBytes = 8192;

// The EEPROM image of one unit of that maker.
std::vector<uint8_t> make_sample_image(Maker maker, uint32_t seed);

// Rolloff table 11 ends here; the plug-in needs only LSC_TUNE_MIN_SIZE.
constexpr size_t kModelRecordBytes = LSC_ROLLOFF_TABLE11_OFFSET + LSC_ROLLOFF_TABLE_BYTES;

// The host's lens-shading tuning record for that maker's modules,
// kModelRecordBytes long.
std::vector<uint8_t> make_lsc_record(Maker maker);

// The golden lens's gain at normalised radius r for one plane.
double golden_gain(Maker maker, int plane, double r);

} // namespace zandrel_host

#endif
