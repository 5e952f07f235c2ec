// SPDX-License-Identifier: Apache-2.0
// One camera start as the host plays it: the host's records filled with its
// pattern (host_records.h), slots 0 and 1, then 3, 4 and 5 for the items
// offered, then 8, through an operation table (the dlopen'd plug-in's or
// the linked one's). The result holds what every operation wrote and
// logged, the records as the start left them, and the lens-shading
// working tables from the plug-in's own preparation, never recomputed.
//
// The host stand-in's actuator name and its counters, and the log capture,
// are one per process: starts on several threads at once must leave the
// actuator name alone (configure_actuator false), and the lines and host
// queries of one operation are then only exact when one start runs at a
// time.
#ifndef ZANDREL_HOST_MODEL_CAMERA_START_H
#define ZANDREL_HOST_MODEL_CAMERA_START_H

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "field_writes.h"
#include "log_capture.h"
#include "zandrel_eeprom.h"

// The plug-in's lens-shading working tables (its private lsc_internal.h):
// only a program that links the plug-in's objects looks inside.
struct zandrel_lsc_working_tables;

namespace zandrel_host {

using PrepareWorkingTablesFn = bool (*)(const uint8_t* eeprom, rolloff_table* golden, int32_t width, int32_t height,
                                        zandrel_lsc_working_tables* work);

// What the host reaches of one plug-in.
struct PluginOperations {
    const eeprom_operation_table* table = nullptr;
    module_kind (*check_module_info)(uint8_t id) = nullptr;
    golden_cal_source (*goldenmodulecalibration_type)(calib_context* ctx) = nullptr; // optional
    // The exported actuator-name variables: slot 8's answer is one of their
    // values or null.
    const char* const* qorin_actuator = nullptr;
    const char* const* velta_actuator = nullptr;
    // zandrel_lsc_prepare_working_tables of a linked copy of the plug-in;
    // null: the start gives no working tables.
    PrepareWorkingTablesFn prepare_working_tables = nullptr;
};

// How the host is set up for a start, apart from its records: the tool
// takes these from its command line and hands them on whole.
struct StartSettings {
    uint8_t crc_flags = 0;
    // The host's configured actuator name (none: the host answers null),
    // set for the start and cleared after it unless configure_actuator is
    // false, which leaves the host as it is configured.
    std::optional<std::string> actuator;
    bool configure_actuator = true;
    // False: the records lie between guard bytes only (host_records.h), no
    // page is made inaccessible or read-only. Every write is still found by
    // the byte comparison; a lot of 10^5 starts on several threads would
    // otherwise spend its time in mmap and mprotect, which also stop the
    // threads from scaling.
    bool guard_pages = true;
    int32_t width = 0;
    int32_t height = 0;
    // A host calls slots 3, 4 and 5 only for the items offered; with this
    // set, all of them are called.
    bool call_all = false;
};

struct CameraStartInput : StartSettings {
    const std::vector<uint8_t>* image = nullptr; // >= EEPROM_MIN_SIZE bytes
    // The host's lens-shading tuning record, >= LSC_TUNE_MIN_SIZE bytes.
    // Null: the host's default record for the module's maker (lsc_model.h),
    // chosen as the plug-in's zandrel_check_module_info identifies it.
    const std::vector<uint8_t>* lsc_record = nullptr;
    // A word written as the host's filler reads as left alone. True: the
    // operations that may write the autofocus record (the field table's)
    // run once more after the start, on records filled with
    // kSecondHostPattern, and af_written also holds for a word that
    // differs from the filler there. Their lines and host queries then
    // happen twice; the result's traces and log are the start's own.
    bool second_fill_for_af_words = false;
    // False: inside the fields an operation may write (on any path), each
    // field that changed is one run of OperationTrace::written from its
    // first changed byte to its last; changes elsewhere stay exact. For a
    // caller that needs only whether a field was written: lens shading
    // rewrites some 7 000 floats, most as two runs around an unchanged
    // exponent byte.
    bool exact_field_runs = true;
};

// One operation called: what it logged, how often it asked the host for
// the actuator name, the byte runs it changed in each record and the guard
// bytes it changed around each (negative: before the record).
struct OperationTrace {
    int slot;
    std::vector<LogLine> log;
    unsigned actuator_name_queries = 0;
    std::vector<Span> written[kHostRecordCount];
    std::vector<long> guards_written[kHostRecordCount];
};

struct CameraStartResult {
    std::vector<OperationTrace> operations; // in call order
    std::vector<int> slots;                  // the slots called, in order
    std::vector<LogLine> log;                // every operation's lines, in order

    // The records as the start left them; the context's four pointer fields
    // hold the host's pattern again, as they are this start's addresses.
    std::vector<uint8_t> context;
    std::vector<uint8_t> autofocus;
    std::vector<uint8_t> golden_wb;
    std::vector<uint8_t> lsc_before; // as the host filled it
    std::vector<uint8_t> lsc_after;
    // Figures read back from them.
    uint32_t calib_items[CALIB_ITEM_COUNT];
    float wb_ratio1[WB_RATIO_ENTRIES];
    float wb_ratio2[WB_RATIO_ENTRIES];
    float wb_ratio3;
    uint16_t af_before[9]; // the nine words from af_module_id on: the host's pattern
    uint16_t af_after[9];
    // Which of them an operation wrote: af_after differs from the filler,
    // or, with second_fill_for_af_words, the word after the second run
    // differs from the other filler.
    bool af_written[9];
    float golden_arrays[3][WB_RATIO_ENTRIES]; // golden_wb1, golden_wb2, golden_wb3
    bool golden_written = false;

    // Slot 8's answer: the address it returned and stored, the string there.
    const char* actuator_pointer = nullptr;
    std::optional<std::string> actuator_name;
    // The kind that answer names (the value of QORIN_ACTUATOR, of
    // VELTA_ACTUATOR, or null), and whether slot 8 asked the host for its
    // actuator name, which the plug-in does only for a maker id it does not
    // know.
    module_kind kind = MODULE_NOT_SUPPORTED;
    bool asked_host_for_actuator = false;

    // Where the plug-in takes the golden data from with these flags
    // (zandrel_goldenmodulecalibration_type, asked after the start); unset
    // when the plug-in gave no such function.
    std::optional<golden_cal_source> golden_source;

    // The default record taken when none was given, by maker.
    std::optional<module_kind> default_record_for;

    // The calibration up to its ratios, from the record as the host filled
    // it (whether or not slot 5 ran); working_tables_complete false when a
    // plane could not be rescaled. golden_divided: the golden table as the
    // preparation left it (divided by 4095).
    std::shared_ptr<const zandrel_lsc_working_tables> working_tables;
    std::shared_ptr<const rolloff_table> golden_divided;
    bool working_tables_complete = false;
};

CameraStartResult camera_start(const PluginOperations& plugin, const CameraStartInput& input);

// The changes of one operation that the field table does not allow on this
// path, as (record, offset) pairs, guard bytes included; empty when it kept
// to its fields.
struct StrayWrite {
    HostRecord record;
    long offset;
};
std::vector<StrayWrite> writes_outside_fields(const OperationTrace& op, const WritePath& path);

// The path of a start as far as the field table is concerned, from the
// image and the flags: the module as the plug-in's answer named it.
WritePath write_path_of(const CameraStartResult& start, const std::vector<uint8_t>& image, uint8_t crc_flags);

} // namespace zandrel_host

#endif
