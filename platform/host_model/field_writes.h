// SPDX-License-Identifier: Apache-2.0
// Which fields each operation may write, on each path: the one table that
// the host model, the tests and the fuzzers check the plug-in's writes
// against. Every byte of a host record outside these fields is the host's.
//
//   slot  operation                 record          fields                            path
//   0     get_calibration_items     calib_context   calib_items                       always
//                                   af_tune_record  af_module_id                      always
//   1     format_calibration_data   calib_context   wb_ratio1 .. wb_ratio3            always
//                                   af_tune_record  infinity_pos1 .. af_word5,        QORIN
//                                                   af_word7, af_word8
//                                   af_tune_record  infinity_pos1 .. af_word6         VELTA
//                                   wb_golden       golden_wb1 .. golden_wb3          golden arrays due
//   3     autofocus_calibration     nothing
//   4     the host's own routine    nothing of the plug-in's
//   5     lensshading_calibration   lens-shading    golden table, 221 entries of
//                                                   each plane; entries 0 .. 129 of
//                                                   each plane of rolloff tables 0..11 always
//   8     get_actuator_name         name_out        the pointer                       always
//
// "Golden arrays due": crc_flags bit 0x04 set and the three golden
// white-balance values valid.
#ifndef ZANDREL_HOST_MODEL_FIELD_WRITES_H
#define ZANDREL_HOST_MODEL_FIELD_WRITES_H

#include <cstddef>
#include <vector>

#include "guarded_memory.h"
#include "zandrel_eeprom.h"

namespace zandrel_host {

enum class HostRecord { kContext, kAutofocus, kGoldenWb, kLensShading, kNameOut };
constexpr int kHostRecordCount = 5;

enum class WrittenOn { kAlways, kQorin, kVelta, kGoldenArraysDue };

struct FieldWrite {
    int slot;
    HostRecord record;
    WrittenOn when;
    Span span;
    const char* fields; // the field names, for messages
};

// The table, in slot order.
const std::vector<FieldWrite>& field_writes();

// The path an operation takes, as far as it decides what it writes. A
// kind of kAnyModule stands for a start whose module is not known (no
// EEPROM image): the fields of every kind then count.
constexpr module_kind kAnyModule = -1;
struct WritePath {
    module_kind kind;
    bool golden_arrays_due;
};

// The spans of `record` that the operation in `slot` may write on `path`,
// sorted by offset, overlapping ones joined.
std::vector<Span> writable_spans(int slot, HostRecord record, const WritePath& path);

// writable_spans() on every path at once (any module, golden arrays due),
// built once: where the operation in `slot` (0 .. 8) may write at all.
const std::vector<Span>& writable_spans_on_any_path(int slot, HostRecord record);

// Every span any operation may write into `record`: the plug-in's fields,
// sorted and disjoint.
std::vector<Span> plugin_fields(HostRecord record);

} // namespace zandrel_host

#endif
