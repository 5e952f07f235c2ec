// SPDX-License-Identifier: Apache-2.0
#include "camera_start.h"

#include <algorithm>
#include <cstring>

#include "common/fixed_point.h"
#include "common/le_bytes.h"
#include "host_records.h"
#include "lsc/lsc_internal.h"
#include "lsc_model.h"
#include "ovrada2_sensor_modules.h"

namespace zandrel_host {

namespace {

// The nine words of the autofocus record from af_module_id on.
void read_af_words(const uint8_t* record, uint16_t (&words)[9])
{
    // The array is taken by reference, so sizeof words is 18 and not the size of a pointer; the
    // copy covers bytes 1588 to 1605 of the record.
    std::memcpy(words, record + offsetof(af_tune_record, af_module_id), sizeof words);
}

// Compares addresses, not text: equal characters stored elsewhere give MODULE_NOT_SUPPORTED. The
// plug-in's name variables are read at the time of the call, so a name replaced earlier is still
// matched.
module_kind kind_named_by(const PluginOperations& plugin, const char* answer)
{
    if (answer == nullptr)
        return MODULE_NOT_SUPPORTED;
    if (plugin.qorin_actuator != nullptr && answer == *plugin.qorin_actuator)
        return MODULE_QORIN;
    if (plugin.velta_actuator != nullptr && answer == *plugin.velta_actuator)
        return MODULE_VELTA;
    return MODULE_NOT_SUPPORTED;
}

// The calibration operation in a slot; slot 8 (get_actuator_name) takes
// other arguments and is called on its own.
calib_operation operation_in_slot(const eeprom_operation_table& table, int slot)
{
    // The slots that are null in the table, and slot 8, end in the default; callers must test the
    // result before calling through it.
    switch (slot) {
    case 0:
        return table.get_calibration_items;
    case 1:
        return table.format_calibration_data;
    case 3:
        return table.autofocus_calibration;
    case 4:
        return table.whitebalance_calibration;
    case 5:
        return table.lensshading_calibration;
    default:
        return nullptr;
    }
}

// One camera start on its own set of host records. It keeps references to the plug-in, the input
// and the result, so all three must outlive it. run() comes first and at most once per result,
// since it appends to the slots, log and operations that run_again_on_second_fill() then reads.
class Start {
public:
    Start(const PluginOperations& plugin, const CameraStartInput& input, const std::vector<uint8_t>& lsc_record,
          CameraStartResult& result)
        : plugin_(plugin), input_(input), records_(*input.image, lsc_record, input.guard_pages), result_(result)
    {
        records_.fill_context(input.crc_flags, input.width, input.height);
    }

    void run()
    {
        const eeprom_operation_table& table = *plugin_.table;
        // Slot 0 must come first, because it sets the calib_items flags tested below.
        call(0);
        call(1);
        // The items offered decide which calibrations the host runs.
        const uint32_t* items = records_.context()->calib_items;
        // The pointer looks into the live context, so each test sees the flags as the operations
        // before it left them. With call_all set, the flags are ignored.
        if (input_.call_all || items[CALIB_ITEM_AF] == 1)
            call(3);
        if (input_.call_all || items[CALIB_ITEM_WB] == 1)
            call(4);
        if (input_.call_all || items[CALIB_ITEM_LSC] == 1)
            call(5);
        if (table.get_actuator_name != nullptr) {
            const char* answer = nullptr;
            // The reference points into result_.operations and holds only until the next traced
            // call appends to that vector.
            OperationTrace& op = traced(8, [&] { answer = table.get_actuator_name(records_.context(), records_.name_out()); });
            result_.actuator_pointer = answer;
            result_.asked_host_for_actuator = op.actuator_name_queries > 0;
        }
        // Must stay last: it overwrites the context's pointers, after which no operation can use
        // the context until it is filled again.
        read_back();
    }

    // After run(): the operations of the start that may write the autofocus
    // record (the field table's), again in the start's order, on the small
    // records filled with the other pattern. A word the start left as the
    // filler was written if it differs from this filler. Needed only while
    // some word reads as the filler.
    void run_again_on_second_fill()
    {
        // Words already known to be written need no second run.
        if (std::all_of(std::begin(result_.af_written), std::end(result_.af_written), [](bool w) { return w; }))
            return;
        records_.refill_small_records(kSecondHostPattern);
        // read_back() left filler bytes in the context's pointers, so the context has to be filled
        // again before an operation receives it.
        records_.fill_context(input_.crc_flags, input_.width, input_.height);
        records_.hold();
        // Repeats just the slots that really ran. The operations are called directly and not
        // through traced(), which would append to result_.slots during this loop and record each
        // operation twice. Slot 8 drops out because operation_in_slot() gives null for it.
        for (int slot : result_.slots) {
            const calib_operation op = operation_in_slot(*plugin_.table, slot);
            if (op != nullptr && !writable_spans_on_any_path(slot, HostRecord::kAutofocus).empty())
                op(records_.context());
        }
        records_.release();
        uint16_t words[9];
        read_af_words(records_.record(HostRecord::kAutofocus).data(), words);
        // Both bytes are the same, so the word reads alike in either byte order: a pattern byte of
        // 0x5A would give 0x5A5A.
        constexpr uint16_t kFiller = kSecondHostPattern << 8 | kSecondHostPattern;
        // The first run's findings are kept and only added to. As long as the two patterns differ,
        // a written value cannot equal both fillers, so one of the runs reveals it.
        for (int w = 0; w < 9; ++w)
            result_.af_written[w] = result_.af_written[w] || words[w] != kFiller;
    }

private:
    // A null slot leaves no trace at all: it appears neither in result_.slots nor in
    // result_.operations.
    void call(int slot)
    {
        const calib_operation op = operation_in_slot(*plugin_.table, slot);
        if (op != nullptr)
            traced(slot, [&] { op(records_.context()); });
    }

    // Every record's reference is the state before the call: taken when the
    // host filled them, then renewed by take_changes after each call.
    template <typename F>
    OperationTrace& traced(int slot, F&& f)
    {
        const size_t lines_before = captured_log().size();
        // This thread's count: other threads may run starts at the same time.
        const unsigned queries_before = ovrada_host_actuator_name_calls_on_this_thread();
        records_.hold();
        f();
        records_.release();
        OperationTrace op;
        op.slot = slot;
        op.actuator_name_queries = ovrada_host_actuator_name_calls_on_this_thread() - queries_before;
        const std::vector<LogLine> log = captured_log();
        op.log.assign(log.begin() + static_cast<long>(std::min(lines_before, log.size())), log.end());
        // Every record is compared, including those this slot has no business with, so that a
        // write into the wrong record shows up as well.
        for (int r = 0; r < kHostRecordCount; ++r) {
            const HostRecord record = static_cast<HostRecord>(r);
            records_.record(record).take_changes(writable_spans_on_any_path(slot, record), op.written[r],
                                                 op.guards_written[r], input_.exact_field_runs);
        }
        result_.slots.push_back(slot);
        // The lines are copied before op is moved from below.
        result_.log.insert(result_.log.end(), op.log.begin(), op.log.end());
        result_.operations.push_back(std::move(op));
        return result_.operations.back();
    }

    void read_back()
    {
        calib_context* ctx = records_.context();
        std::memcpy(result_.calib_items, ctx->calib_items, sizeof result_.calib_items);
        std::memcpy(result_.wb_ratio1, ctx->wb_ratio1, sizeof result_.wb_ratio1);
        std::memcpy(result_.wb_ratio2, ctx->wb_ratio2, sizeof result_.wb_ratio2);
        result_.wb_ratio3 = ctx->wb_ratio3;
        // Addresses differ from run to run; they are replaced by filler before the context's bytes
        // are copied out, so that the result holds none of them.
        std::memset(&ctx->eeprom_buf, kHostPattern, sizeof ctx->eeprom_buf);
        std::memset(&ctx->wb_golden_ptr, kHostPattern, sizeof ctx->wb_golden_ptr);
        std::memset(&ctx->lsc_tune_ptr, kHostPattern, sizeof ctx->lsc_tune_ptr);
        std::memset(&ctx->af_tune_ptr, kHostPattern, sizeof ctx->af_tune_ptr);
        result_.context = records_.record(HostRecord::kContext).bytes();
        result_.autofocus = records_.record(HostRecord::kAutofocus).bytes();
        result_.golden_wb = records_.record(HostRecord::kGoldenWb).bytes();
        result_.lsc_after = records_.record(HostRecord::kLensShading).bytes();
        // Brings lsc_after to the length of lsc_before, so the two can be compared index by index.
        result_.lsc_after.resize(result_.lsc_before.size());

        // The state before the start is not read back but rebuilt from the fill pattern. A word
        // written with exactly that value therefore counts as unwritten here, which the second
        // fill can settle.
        std::fill(std::begin(result_.af_before), std::end(result_.af_before),
                  static_cast<uint16_t>(kHostPattern << 8 | kHostPattern));
        read_af_words(result_.autofocus.data(), result_.af_after);
        for (int w = 0; w < 9; ++w)
            result_.af_written[w] = result_.af_after[w] != result_.af_before[w];
        const wb_golden_record* golden = records_.golden_wb();
        std::memcpy(result_.golden_arrays[0], golden->golden_wb1, sizeof result_.golden_arrays[0]);
        std::memcpy(result_.golden_arrays[1], golden->golden_wb2, sizeof result_.golden_arrays[1]);
        std::memcpy(result_.golden_arrays[2], golden->golden_wb3, sizeof result_.golden_arrays[2]);
        for (const OperationTrace& op : result_.operations)
            result_.golden_written = result_.golden_written || !op.written[static_cast<int>(HostRecord::kGoldenWb)].empty();

        // Called with the context's pointers already overwritten, so the function may rely only on
        // plain fields such as crc_flags.
        if (plugin_.goldenmodulecalibration_type != nullptr)
            result_.golden_source = plugin_.goldenmodulecalibration_type(ctx);
        result_.kind = kind_named_by(plugin_, result_.actuator_pointer);
        // Copies the text, so the name stays readable even if the plug-in's pointer changes later.
        if (result_.actuator_pointer != nullptr)
            result_.actuator_name = std::string(result_.actuator_pointer);
    }

    const PluginOperations& plugin_;
    const CameraStartInput& input_;
    HostRecords records_;
    CameraStartResult& result_;
};

// The plug-in's own preparation, on a copy of the golden table as the host
// filled it: the tables slot 5 works with.
void prepare_working_tables(const PluginOperations& plugin, const CameraStartInput& input, CameraStartResult& result)
{
    if (plugin.prepare_working_tables == nullptr)
        return;
    auto golden = std::make_shared<rolloff_table>();
    // Copies 3540 bytes from offset 23080, so the record must hold at least 26620 bytes. Working
    // on a copy leaves lsc_before as the host filled it.
    std::memcpy(golden.get(), result.lsc_before.data() + LSC_GOLDEN_TABLE_OFFSET, sizeof *golden);
    auto work = std::make_shared<zandrel_lsc_working_tables>();
    result.working_tables_complete =
        plugin.prepare_working_tables(input.image->data(), golden.get(), input.width, input.height, work.get());
    result.working_tables = work;
    result.golden_divided = golden;
}

} // namespace

// Runs one whole start. The configured actuator name is a single pointer for the process, so
// starts on several threads share it. It is set before anything can ask for it and cleared once
// the second run is over.
CameraStartResult camera_start(const PluginOperations& plugin, const CameraStartInput& input)
{
    CameraStartResult result;
    // The host keeps the pointer without copying the string, so input.actuator must stay unchanged
    // until the name is cleared below. An absent name configures null.
    if (input.configure_actuator)
        ovrada_host_set_actuator_name(input.actuator ? input.actuator->c_str() : nullptr);
    std::vector<uint8_t> default_record;
    if (input.lsc_record == nullptr) {
        // The plug-in may ask the configured actuator name, set above.
        const module_kind kind = plugin.check_module_info(input.image->at(EEPROM_MAKER_ID_OFFSET));
        result.default_record_for = kind;
        default_record = make_lsc_record(record_maker(kind));
    }
    const std::vector<uint8_t>& lsc_record = input.lsc_record != nullptr ? *input.lsc_record : default_record;
    result.lsc_before = lsc_record;

    Start start(plugin, input, lsc_record, result);
    start.run();
    if (input.second_fill_for_af_words)
        start.run_again_on_second_fill();
    if (input.configure_actuator)
        ovrada_host_set_actuator_name(nullptr);
    prepare_working_tables(plugin, input, result);
    return result;
}

// Checks byte by byte against the spans allowed on this one path, which can be narrower than those
// used while tracing. With bytes 1588 and 1589 allowed and a run of 4 bytes from 1588, bytes 1590
// and 1591 are reported.
std::vector<StrayWrite> writes_outside_fields(const OperationTrace& op, const WritePath& path)
{
    std::vector<StrayWrite> stray;
    for (int r = 0; r < kHostRecordCount; ++r) {
        const std::vector<Span> allowed = writable_spans(op.slot, static_cast<HostRecord>(r), path);
        for (const Span& run : op.written[r])
            for (size_t at = run.offset; at < run.offset + run.size; ++at) {
                bool inside = false;
                for (const Span& a : allowed)
                    inside = inside || (at >= a.offset && at < a.offset + a.size);
                if (!inside)
                    stray.push_back(StrayWrite{static_cast<HostRecord>(r), static_cast<long>(at)});
            }
        // No path allows a write to the guards, so each one is reported.
        for (long at : op.guards_written[r])
            stray.push_back(StrayWrite{static_cast<HostRecord>(r), at});
    }
    return stray;
}

WritePath write_path_of(const CameraStartResult& start, const std::vector<uint8_t>& image, uint8_t crc_flags)
{
    // One invalid value among the three rules out the golden arrays: 4095, 0, 4095 gives false
    // even with crc bit 0x04 set. The image must reach at least byte 655, as the index is not
    // checked.
    bool golden_valid = true;
    for (size_t at : {EEPROM_GOLDEN_WB1_OFFSET, EEPROM_GOLDEN_WB2_OFFSET, EEPROM_GOLDEN_WB3_OFFSET})
        golden_valid = golden_valid && zandrel::wb_value_valid(zandrel::read_le32(&image[at]));
    return WritePath{start.kind, (crc_flags & CRC_GOLDENMODULEDATA_MASK) != 0 && golden_valid};
}

} // namespace zandrel_host
