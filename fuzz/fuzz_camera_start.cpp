// SPDX-License-Identifier: Apache-2.0
// Fuzz target: the host's camera start on hostile inputs.
//
// One input decides everything that the host decides: the EEPROM image, the
// CRC flags, the actuator name the host is configured with, the values of
// the two actuator-name variables, the sensor output size, the golden and
// rolloff tables (any bit pattern), which pointers are null, and which
// operations run in which order, as often as the input says. The records
// sit between poisoned guard bytes and are exactly as long as the host's;
// the EEPROM image ends where an inaccessible page begins and is read-only
// while the plug-in runs.
//
// After every call the harness checks what the call may do:
//   - fields: each operation writes only the fields it owns (item selection
//     the four items and af_module_id; formatting the white-balance ratios,
//     the autofocus words of the module's maker and, when the golden data
//     are in the EEPROM and valid, the golden arrays; lens shading the
//     rolloff and golden tables; the actuator-name operation only the
//     host's name location; the autofocus hook nothing). A byte of the
//     host's that changes, or a field changed by an operation that does not
//     own it, ends the run.
//   - values: the item flags, af_module_id, the autofocus words, the
//     white-balance ratios and golden arrays, the module kind, the actuator
//     name, every rescaled plane, renormalised table and the lens-shading
//     calibration's golden and rolloff tables are those of the plain
//     reference (tests/reference) that the tests use too.
//   - the host: sensor_init_get_actuator_name is asked exactly when the
//     maker id byte decides nothing.
//   - the log: every line has the plug-in's form, and each operation prints
//     its sequence of line numbers for the path taken.
// Paths the host never takes (a null image, record or context) are checked
// only for memory safety and field ownership: what the plug-in does there
// is its own choice.
//
// The input layout is in camera_start_input.h, which fuzz_make_seeds writes
// its seeds with.
#include <stddef.h>
#include <stdint.h>
#include <string.h>
#include <unistd.h>

#include "camera_start_input.h"
#include "common/le_bytes.h"
#include "field_writes.h"
#include "fuzz_support.h"
#include "guarded_memory.h"
#include "log_sink.h"
#include "lsc_model.h"
#include "ovrada2_sensor_modules.h"
#include "reference.h"
#include "zandrel_eeprom.h"

namespace {

using zfuzz::ByteReader;
using zfuzz::GuardedRecord;
using zfuzz::Span;
using namespace camera_start_input;
using zandrel_host::HostRecord;

// Work per input stays bounded: a lens-shading call is eight plane
// rescales, by far the dearest operation, and its second call on the same
// record already shows everything a repeated call changes.
constexpr unsigned kMaxLensShadingCalls = 2;
constexpr unsigned kMaxPlaneRescales = 4;

size_t table_offset(size_t table)
{
    return table == kGoldenTable ? LSC_GOLDEN_TABLE_OFFSET : LSC_ROLLOFF_TABLE_OFFSET(table);
}

size_t plane_offset(size_t table, size_t plane)
{
    return table_offset(table) + offsetof(rolloff_table, plane) + plane * ROLLOFF_PLANE_ENTRIES * sizeof(float);
}

// The plug-in owns all 221 entries of each golden plane and entries 0..129
// of each plane of the twelve rolloff tables.
size_t owned_entries(size_t table)
{
    return table == kGoldenTable ? ROLLOFF_PLANE_ENTRIES : ROLLOFF_MODE_MESH_ENTRIES;
}

// What the operation in `slot` may write into `record` on a path: the host
// model's field table, looked up once per path. Calls that are no slot of
// the plug-in's (slot -1: identification, the golden source, the host's
// own routine) may write nothing.
const std::vector<Span>& writes(int slot, HostRecord record, module_kind kind = MODULE_NOT_SUPPORTED,
                                bool golden_due = false)
{
    constexpr int kSlots = 9;
    constexpr int kKinds = 4; // kAnyModule and the three module kinds
    static const std::vector<Span> kNothing;
    static std::vector<Span> table[kSlots][zandrel_host::kHostRecordCount][kKinds][2];
    static bool looked_up[kSlots][zandrel_host::kHostRecordCount][kKinds][2];
    if (slot < 0 || slot >= kSlots || kind < zandrel_host::kAnyModule || kind > MODULE_NOT_SUPPORTED)
        return kNothing;
    const int r = static_cast<int>(record);
    const int k = kind - zandrel_host::kAnyModule;
    if (!looked_up[slot][r][k][golden_due]) {
        table[slot][r][k][golden_due] = zandrel_host::writable_spans(slot, record, {kind, golden_due});
        looked_up[slot][r][k][golden_due] = true;
    }
    return table[slot][r][k][golden_due];
}

#define FIELD_SPAN(type, field) Span{offsetof(type, field), sizeof(((type*)nullptr)->field)}

// The EEPROM image: exactly EEPROM_MIN_SIZE bytes of the host model's
// memory, ending where an inaccessible page begins, so that the first byte
// past the image faults in every build, and read-only while the plug-in
// runs, so that a store faults too. Under AddressSanitizer the bytes in
// front of it, on its first page, are poisoned as well.
struct EepromPage {
    zandrel_host::GuardedMemory memory{EEPROM_MIN_SIZE, zandrel_host::Placement::kAgainstPage};

    EepromPage()
    {
        const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
        const uintptr_t start = reinterpret_cast<uintptr_t>(memory.data()) / page * page;
        zfuzz::poison(reinterpret_cast<const void*>(start), reinterpret_cast<uintptr_t>(memory.data()) - start);
    }
    // What the plug-in reads.
    const uint8_t* image() const { return memory.data(); }
    // The same bytes, for the harness to fill between writable() and
    // read_only().
    uint8_t* fill() { return memory.data(); }
    void writable() { memory.set_access(zandrel_host::Access::kReadWrite); }
    void read_only() { memory.set_access(zandrel_host::Access::kReadOnly); }
};

// A module as it leaves the factory: known maker, autofocus positions,
// valid white balance, flat lens shading (gain 1.0).
void plausible_image(uint8_t* image, uint8_t maker_id)
{
    memset(image, 0, EEPROM_MIN_SIZE);
    image[EEPROM_MAKER_ID_OFFSET] = maker_id;
    for (int slot = 0; slot < EEPROM_AF_SLOT_COUNT; ++slot)
        zandrel::write_le32(image + EEPROM_AF_OFFSET + EEPROM_AF_SLOT_STRIDE * slot, 0x00010100u + 0x40u * slot);
    zandrel::write_le16(image + EEPROM_AF_EXTRA_WORD1_OFFSET, 0x0321);
    zandrel::write_le16(image + EEPROM_AF_EXTRA_WORD2_OFFSET, 0x0654);
    zandrel::write_le32(image + EEPROM_GOLDEN_WB1_OFFSET, 4095);
    zandrel::write_le32(image + EEPROM_GOLDEN_WB2_OFFSET, 819);
    zandrel::write_le32(image + EEPROM_GOLDEN_WB3_OFFSET, 273);
    zandrel::write_le32(image + EEPROM_UNIT_WB1_OFFSET, 4000);
    zandrel::write_le32(image + EEPROM_UNIT_WB2_OFFSET, 4100);
    zandrel::write_le32(image + EEPROM_UNIT_WB3_OFFSET, 4200);
    for (int i = 0; i < EEPROM_LSC_PLANE_COUNT * EEPROM_LSC_MESH_NODES; ++i)
        zandrel::write_le16(image + EEPROM_LSC_PLANE0_OFFSET + 2 * i, EEPROM_FIXED_POINT_ONE);
}

void build_base_image(uint8_t* image, unsigned base)
{
    switch (base) {
    case kBlankImage:
        memset(image, 0, EEPROM_MIN_SIZE);
        break;
    case kErasedImage:
        memset(image, 0xFF, EEPROM_MIN_SIZE);
        break;
    case kQorinImage:
        plausible_image(image, 'O');
        break;
    case kVeltaImage:
        plausible_image(image, 'S');
        break;
    case kNoiseImage:
        for (size_t i = 0; i < EEPROM_MIN_SIZE; ++i)
            image[i] = static_cast<uint8_t>(i * 37u + 11u);
        break;
    case kShadedImage: // gains from about 0.7 to 1.2
        plausible_image(image, 'E');
        for (int i = 0; i < EEPROM_LSC_PLANE_COUNT * EEPROM_LSC_MESH_NODES; ++i)
            zandrel::write_le16(image + EEPROM_LSC_PLANE0_OFFSET + 2 * i, static_cast<uint16_t>(3000 + (i * 13) % 2000));
        break;
    case kUnknownIdImage: // the configured actuator decides
        plausible_image(image, 0x12);
        break;
    default: // kZeroMeshImage: infinite ratios
        plausible_image(image, 'C');
        memset(image + EEPROM_LSC_PLANE0_OFFSET, 0, EEPROM_LSC_PLANE_COUNT * EEPROM_LSC_PLANE_BYTES);
        break;
    }
}

// Strings the host may re-point the actuator variables to.
const char kMovedQorin[] = "ak7345";
const char kMovedVelta[] = "wv560";

struct CallStep {
    uint8_t call;
    uint8_t arg0;
    uint8_t arg1;
    int32_t width;
    int32_t height;
};

struct Harness {
    EepromPage eeprom;
    uint8_t base_images[kBaseImages][EEPROM_MIN_SIZE];
    GuardedRecord ctx{sizeof(calib_context), zandrel_host::plugin_fields(HostRecord::kContext),
                      {FIELD_SPAN(calib_context, crc_flags), FIELD_SPAN(calib_context, eeprom_buf),
                       FIELD_SPAN(calib_context, wb_golden_ptr), FIELD_SPAN(calib_context, lsc_tune_ptr),
                       FIELD_SPAN(calib_context, af_tune_ptr), FIELD_SPAN(calib_context, output_width),
                       FIELD_SPAN(calib_context, output_height)},
                      0x11};
    GuardedRecord af{sizeof(af_tune_record), zandrel_host::plugin_fields(HostRecord::kAutofocus), {}, 0x22};
    GuardedRecord golden{sizeof(wb_golden_record), zandrel_host::plugin_fields(HostRecord::kGoldenWb), {}, 0x33};
    GuardedRecord lsc{LSC_TUNE_MIN_SIZE, zandrel_host::plugin_fields(HostRecord::kLensShading), {}, 0x44};
    GuardedRecord name_out{sizeof(const char*), zandrel_host::plugin_fields(HostRecord::kNameOut), {}, 0x55};
    bool lsc_changed = true; // the owned tables may differ from their defaults
    // The lens-shading record as the reference leaves it after a calibration.
    alignas(rolloff_table) uint8_t expected_lsc[LSC_TUNE_MIN_SIZE];
    char custom_name[kCustomNameBytes] = {};
    const char* loaded_qorin = QORIN_ACTUATOR;
    const char* loaded_velta = VELTA_ACTUATOR;

    Harness()
    {
        ctx.set_name("calib_context");
        af.set_name("af_tune_record");
        golden.set_name("wb_golden_record");
        lsc.set_name("lens-shading record");
        name_out.set_name("name_out");
        for (unsigned b = 0; b < kBaseImages; ++b)
            build_base_image(base_images[b], b);
        // The tables of the host model's default lens-shading record: a
        // golden lens in the EEPROM's scale, twelve renormalised rolloff
        // tables. The host's own bytes keep the record's pattern.
        const std::vector<uint8_t> record = zandrel_host::make_lsc_record(zandrel_host::Maker::Qorin);
        for (const Span& s : lsc.owned())
            lsc.set_default(s.offset, record.data() + s.offset, s.size);
    }

    calib_context* context() { return reinterpret_cast<calib_context*>(ctx.record()); }
    float* plane(size_t table, size_t p) { return reinterpret_cast<float*>(lsc.record() + plane_offset(table, p)); }

    template <typename T>
    void set_ctx(size_t offset, T value)
    {
        ctx.set_host(offset, &value, sizeof value);
    }
};

Harness& harness()
{
    static Harness* h = new Harness;
    return *h;
}

// Returns whether a table was patched.
bool apply_patches(Harness& h, ByteReader& in)
{
    uint8_t* image = h.eeprom.fill();
    bool tables = false;
    for (unsigned patch = 0; patch < kMaxPatches && !in.empty(); ++patch) {
        const uint8_t kind = in.u8() % kPatchKinds;
        tables = tables || kind == kTableValues || kind == kTableFill;
        switch (kind) {
        case kEepromBytes: {
            const size_t at = in.u16() % EEPROM_MIN_SIZE;
            size_t n = in.u8();
            if (n > EEPROM_MIN_SIZE - at)
                n = EEPROM_MIN_SIZE - at;
            in.take(image + at, n);
            break;
        }
        case kEepromFill: {
            const size_t at = in.u16() % EEPROM_MIN_SIZE;
            size_t n = in.u16();
            if (n > EEPROM_MIN_SIZE - at)
                n = EEPROM_MIN_SIZE - at;
            memset(image + at, in.u8(), n);
            break;
        }
        case kEepromFill16: {
            const size_t at = in.u16() % EEPROM_MIN_SIZE;
            size_t n = in.u16();
            if (n > (EEPROM_MIN_SIZE - at) / 2)
                n = (EEPROM_MIN_SIZE - at) / 2;
            const uint16_t v = in.u16();
            for (size_t i = 0; i < n; ++i)
                zandrel::write_le16(image + at + 2 * i, v);
            break;
        }
        case kTableValues: {
            const size_t t = in.u8() % kTables;
            const size_t p = in.u8() % ROLLOFF_PLANE_COUNT;
            const size_t k = in.u8() % owned_entries(t);
            size_t n = in.u8();
            if (n > owned_entries(t) - k)
                n = owned_entries(t) - k;
            in.take(h.plane(t, p) + k, n * sizeof(float));
            break;
        }
        default: { // kTableFill
            const size_t t = in.u8() % (kTables + 1);
            const size_t p = in.u8() % (kAllPlanes + 1);
            const uint32_t bits = in.u32();
            for (size_t ti = 0; ti < kTables; ++ti)
                for (size_t pi = 0; pi < ROLLOFF_PLANE_COUNT; ++pi)
                    if ((t == kTables || t == ti) && (p == kAllPlanes || p == pi))
                        zfuzz::raw_fill32(h.plane(ti, pi), bits, owned_entries(ti));
            break;
        }
        }
    }
    return tables;
}

bool lines_are(const reference::LogLines& lines)
{
    return zfuzz::log_sink_lines_are(lines.numbers, lines.count);
}

bool no_lines()
{
    return zfuzz::log_sink_lines() == 0;
}

// One input's run: the records as the host set them up, and the checks
// made around every call.
class Run {
public:
    Run(Harness& h, uint8_t crc, const char* configured, bool eeprom_null, bool golden_null, bool lsc_null,
        bool af_null, bool name_out_null)
        : h_(h), ctx_(h.context()), table_(zandrel_eeprom_open_lib()), crc_(crc), configured_(configured),
          image_(eeprom_null ? nullptr : h.eeprom.image()),
          af_(af_null ? nullptr : reinterpret_cast<af_tune_record*>(h.af.record())),
          golden_(golden_null ? nullptr : reinterpret_cast<wb_golden_record*>(h.golden.record())),
          lsc_null_(lsc_null),
          name_out_(name_out_null ? nullptr : reinterpret_cast<const char**>(h.name_out.record()))
    {
        ZFUZZ_CHECK(table_ != nullptr && table_ == zandrel_eeprom_open_lib());
        ZFUZZ_CHECK(table_->slot_2 == nullptr && table_->slot_6 == nullptr && table_->slot_7 == nullptr);
        ZFUZZ_CHECK(table_->whitebalance_calibration == &eeprom_whitebalance_calibration);
    }

    // Returns whether the call may have changed the lens-shading record.
    bool call(const CallStep& c)
    {
        switch (c.call) {
        case kItems:
            items();
            break;
        case kFormat:
            format();
            break;
        case kAutofocus:
            autofocus();
            break;
        case kLensShading:
            lens_shading();
            break;
        case kActuatorName:
            actuator_name();
            break;
        case kHostWhiteBalance:
            host_white_balance();
            break;
        case kCheckModuleInfo:
            check_module_info(c.arg0);
            break;
        case kGoldenSource:
            golden_source();
            break;
        case kRescalePlane:
            rescale_plane(c.arg0, c.arg1);
            break;
        case kNormalizeTable:
            normalize_table(c.arg0);
            break;
        case kNewSensorMode:
            h_.ctx.unlock();
            h_.set_ctx(offsetof(calib_context, output_width), c.width);
            h_.set_ctx(offsetof(calib_context, output_height), c.height);
            h_.ctx.lock();
            break;
        case kCameraStart:
            items();
            format();
            autofocus();
            lens_shading();
            actuator_name();
            break;
        default:
            null_context();
            break;
        }
        return c.call == kLensShading || c.call == kCameraStart || c.call == kRescalePlane ||
               c.call == kNormalizeTable || c.call == kNullContext;
    }

    // Whatever the calls did to the lens-shading record since its last
    // check, then every host byte of every record.
    void finish()
    {
        lsc_closed_since("the end of the run");
        h_.ctx.check();
        h_.af.check();
        h_.golden.check();
        h_.lsc.check();
        h_.name_out.check();
    }

private:
    struct Before {
        unsigned host_name_calls;
        unsigned host_wb_calls;
    };

    Before before()
    {
        zfuzz::log_sink_reset();
        return Before{ovrada_host_actuator_name_calls(), ovrada_host_whitebalance_calls()};
    }

    unsigned host_name_calls(const Before& b) const { return ovrada_host_actuator_name_calls() - b.host_name_calls; }

    // An identification asks the host exactly when the id decides nothing.
    unsigned asks_for(uint8_t id) const { return reference::maker_id_decides(id) ? 0u : 1u; }

    // The actuator names as the host has them during this run.
    reference::ActuatorNames names() const { return reference::ActuatorNames{configured_, QORIN_ACTUATOR, VELTA_ACTUATOR}; }
    module_kind kind_of(uint8_t id) const { return reference::module_kind_for(id, names()); }

    // The records other than the lens-shading one, after operation `op` in
    // `slot` took the path of `kind` (and of golden arrays due or not).
    void settle(const char* op, int slot, module_kind kind = MODULE_NOT_SUPPORTED, bool golden_due = false)
    {
        h_.ctx.settle(op, writes(slot, HostRecord::kContext, kind, golden_due));
        h_.af.settle(op, writes(slot, HostRecord::kAutofocus, kind, golden_due));
        h_.golden.settle(op, writes(slot, HostRecord::kGoldenWb, kind, golden_due));
        h_.name_out.settle(op, writes(slot, HostRecord::kNameOut, kind, golden_due));
    }
    void settle_nothing(const char* op) { settle(op, -1); }

    // The lens-shading record belongs to the lens-shading operation, the
    // rescaler and the renormalisation alone. Under AddressSanitizer it is
    // poisoned whole in between, and only the fields the running one may
    // touch are open while it runs, so a stray access is caught where it
    // happens (the shadow memory opens a field from the start of its
    // 8-byte granule, so the 4 bytes in front of a plane are open too; the
    // replay builds catch a write there). Elsewhere the owned fields are
    // compared with their last state before and after each of those three
    // operations, and at the end.
    void lsc_closed_since(const char* op)
    {
#ifndef ZANDREL_FUZZ_ASAN
        h_.lsc.settle_none(op);
#else
        (void)op;
#endif
    }

    void open_lsc(const char* op, const Span* open, size_t n)
    {
        lsc_closed_since(op);
        h_.lsc.expose(open, n);
    }

    void close_lsc(const char* op, const Span* written, size_t n)
    {
#ifndef ZANDREL_FUZZ_ASAN
        h_.lsc.settle(op, written, n);
#else
        (void)op;
        (void)written;
        (void)n;
#endif
        h_.lsc.seal();
    }

    void items()
    {
        const Before b = before();
        table_->get_calibration_items(ctx_);
        settle("zandrel_get_calibration_items", 0);
        const uint32_t* items = ctx_->calib_items;
        for (int i = 0; i < CALIB_ITEM_COUNT; ++i)
            ZFUZZ_CHECK(items[i] <= 1);
        ZFUZZ_CHECK(items[CALIB_ITEM_RESERVED] == 0);
        if ((crc_ & CRC_MODULEVENDOR_MASK) != 0 && image_ == nullptr)
            return; // the host always gives an image
        const uint8_t id = image_ != nullptr ? image_[EEPROM_MAKER_ID_OFFSET] : 0;
        const reference::Items expected = reference::calibration_items(crc_, image_, kind_of(id));
        ZFUZZ_CHECK(lines_are(expected.lines));
        ZFUZZ_CHECK(host_name_calls(b) == (expected.identifies ? asks_for(id) : 0u));
        for (int i = 0; i < CALIB_ITEM_COUNT; ++i)
            ZFUZZ_CHECK(items[i] == expected.items[i]);
        if (af_ != nullptr)
            ZFUZZ_CHECK(af_->af_module_id == expected.af_module_id);
    }

    void format()
    {
        const Before b = before();
        table_->format_calibration_data(ctx_);
        const char* op = "zandrel_format_calibration_data";
        if (image_ == nullptr) {
            settle(op, 1, zandrel_host::kAnyModule, true);
            return;
        }
        const uint8_t id = image_[EEPROM_MAKER_ID_OFFSET];
        const module_kind kind = kind_of(id);
        const reference::WhiteBalance wb = reference::white_balance(crc_, image_);
        settle(op, 1, kind, wb.golden_written);
        ZFUZZ_CHECK(host_name_calls(b) == asks_for(id));

        // The autofocus lines; a valid golden record missing is not the
        // host's way, and may add a line of the plug-in's choosing.
        const reference::LogLines lines = reference::format_lines(kind, af_ != nullptr);
        if (wb.golden_written && golden_ == nullptr) {
            ZFUZZ_CHECK(zfuzz::log_sink_lines() >= lines.count);
            for (unsigned i = 0; i < lines.count; ++i)
                ZFUZZ_CHECK(zfuzz::log_sink_line_number(i) == lines.numbers[i]);
        } else {
            ZFUZZ_CHECK(lines_are(lines));
        }

        // Which autofocus words are written is settled above; here their values.
        if (af_ != nullptr) {
            const reference::AutofocusWords words = reference::autofocus_words(kind, image_);
            const uint16_t* record_words = &af_->af_module_id;
            for (int w = 0; w < reference::kAutofocusWords; ++w)
                if (words.written[w])
                    ZFUZZ_CHECK(record_words[w] == words.value[w]);
        }
        ZFUZZ_CHECK(zfuzz::all_bits(ctx_->wb_ratio1, WB_RATIO_ENTRIES, wb.ratio1));
        ZFUZZ_CHECK(zfuzz::all_bits(ctx_->wb_ratio2, WB_RATIO_ENTRIES, wb.ratio2));
        ZFUZZ_CHECK(zfuzz::all_bits(&ctx_->wb_ratio3, 1, wb.ratio3));
        if (wb.golden_written && golden_ != nullptr) {
            ZFUZZ_CHECK(zfuzz::all_bits(golden_->golden_wb1, WB_RATIO_ENTRIES, wb.golden1));
            ZFUZZ_CHECK(zfuzz::all_bits(golden_->golden_wb2, WB_RATIO_ENTRIES, wb.golden2));
            ZFUZZ_CHECK(zfuzz::all_bits(golden_->golden_wb3, WB_RATIO_ENTRIES, wb.golden3));
        }
    }

    void autofocus()
    {
        const Before b = before();
        table_->autofocus_calibration(ctx_);
        settle_nothing("zandrel_autofocus_calibration");
        if (image_ == nullptr)
            return;
        const uint8_t id = image_[EEPROM_MAKER_ID_OFFSET];
        ZFUZZ_CHECK(host_name_calls(b) == asks_for(id));
        ZFUZZ_CHECK(lines_are(reference::autofocus_hook_lines(kind_of(id))));
    }

    // The lens-shading record after the calibration, as the reference has
    // it. Only the owned tables are compared: every other byte is checked
    // as the host's.
    void lens_shading()
    {
        if (++lens_shading_calls_ > kMaxLensShadingCalls)
            return;
        const char* op = "zandrel_lensshading_calibration";
        const bool host_path = image_ != nullptr && !lsc_null_;
        const std::vector<Span>& owned = writes(5, HostRecord::kLensShading);
        open_lsc(op, owned.data(), owned.size());
        // The reference reads and writes only the owned tables.
        if (host_path) {
            for (const Span& s : owned)
                zfuzz::raw_copy(h_.expected_lsc + s.offset, h_.lsc.record() + s.offset, s.size);
            reference::lens_shading_calibration(image_, h_.expected_lsc, ctx_->output_width, ctx_->output_height);
        }
        const Before b = before();
        table_->lensshading_calibration(ctx_);
        settle_nothing(op);
        if (host_path) {
            ZFUZZ_CHECK(no_lines());
            for (const Span& s : owned)
                ZFUZZ_CHECK(zfuzz::raw_same_values(h_.lsc.record() + s.offset, h_.expected_lsc + s.offset,
                                                   s.size / sizeof(float)));
        }
        close_lsc(op, owned.data(), owned.size());
        ZFUZZ_CHECK(host_name_calls(b) == 0);
    }

    void actuator_name()
    {
        const Before b = before();
        const char* returned = table_->get_actuator_name(ctx_, name_out_);
        settle("zandrel_get_actuator_name", 8);
        if (name_out_ != nullptr)
            ZFUZZ_CHECK(*name_out_ == returned);
        if (image_ == nullptr) {
            ZFUZZ_CHECK(returned == nullptr || returned == QORIN_ACTUATOR || returned == VELTA_ACTUATOR);
            return;
        }
        const uint8_t id = image_[EEPROM_MAKER_ID_OFFSET];
        ZFUZZ_CHECK(host_name_calls(b) == asks_for(id));
        ZFUZZ_CHECK(returned == reference::actuator_name_for(kind_of(id), names()));
        ZFUZZ_CHECK(no_lines());
    }

    void host_white_balance()
    {
        const Before b = before();
        table_->whitebalance_calibration(ctx_);
        settle_nothing("eeprom_whitebalance_calibration");
        ZFUZZ_CHECK(ovrada_host_whitebalance_calls() - b.host_wb_calls == 1);
        ZFUZZ_CHECK(host_name_calls(b) == 0);
    }

    void check_module_info(uint8_t id)
    {
        const Before b = before();
        const module_kind kind = zandrel_check_module_info(id);
        settle_nothing("zandrel_check_module_info");
        ZFUZZ_CHECK(kind == kind_of(id));
        ZFUZZ_CHECK(host_name_calls(b) == asks_for(id));
        ZFUZZ_CHECK(no_lines());
    }

    void golden_source()
    {
        const Before b = before();
        const golden_cal_source source = zandrel_goldenmodulecalibration_type(ctx_);
        settle_nothing("zandrel_goldenmodulecalibration_type");
        ZFUZZ_CHECK(source == reference::golden_source(crc_));
        ZFUZZ_CHECK(host_name_calls(b) == 0);
        ZFUZZ_CHECK(no_lines());
    }

    // Only a golden plane is a whole 221-entry source the plug-in may read;
    // the first 130 entries of any plane may take the result, the source
    // plane itself included.
    void rescale_plane(uint8_t source, uint8_t destination)
    {
        if (++plane_rescales_ > kMaxPlaneRescales)
            return;
        const size_t src_plane = source % ROLLOFF_PLANE_COUNT;
        const size_t dst_table = (destination >> 2) % kTables;
        const size_t dst_plane = destination % ROLLOFF_PLANE_COUNT;
        const char* op = "mesh_rolloff_V4_ScaleMesh_latest";
        const Span read = {plane_offset(kGoldenTable, src_plane), ROLLOFF_PLANE_ENTRIES * sizeof(float)};
        const Span written = {plane_offset(dst_table, dst_plane), ROLLOFF_MODE_MESH_ENTRIES * sizeof(float)};
        const Span open[] = {read, written};
        open_lsc(op, open, 2);
        float* src = h_.plane(kGoldenTable, src_plane);
        float* dst = h_.plane(dst_table, dst_plane);
        float src_before[ROLLOFF_PLANE_ENTRIES];
        memcpy(src_before, src, sizeof src_before);
        float expected[ROLLOFF_MODE_MESH_ENTRIES];
        reference::rescale_plane(src_before, expected, ctx_->output_width, ctx_->output_height);
        const Before b = before();
        mesh_rolloff_V4_ScaleMesh_latest(src, dst, ctx_->output_width, ctx_->output_height);
        settle_nothing(op);
        // The source is only read, unless it is the destination itself.
        const size_t kept = src == dst ? ROLLOFF_MODE_MESH_ENTRIES : 0;
        ZFUZZ_CHECK(memcmp(src + kept, src_before + kept, (ROLLOFF_PLANE_ENTRIES - kept) * sizeof(float)) == 0);
        ZFUZZ_CHECK(zfuzz::raw_same_values(dst, expected, ROLLOFF_MODE_MESH_ENTRIES));
        close_lsc(op, &written, 1);
        ZFUZZ_CHECK(host_name_calls(b) == 0);
        ZFUZZ_CHECK(no_lines());
    }

    void normalize_table(uint8_t which)
    {
        const size_t t = which % kTables;
        const char* op = "zandrel_normalize_rolloff_table";
        Span written[ROLLOFF_PLANE_COUNT];
        for (size_t p = 0; p < ROLLOFF_PLANE_COUNT; ++p)
            written[p] = Span{plane_offset(t, p), ROLLOFF_MODE_MESH_ENTRIES * sizeof(float)};
        open_lsc(op, written, ROLLOFF_PLANE_COUNT);
        rolloff_table* table = reinterpret_cast<rolloff_table*>(h_.lsc.record() + table_offset(t));
        rolloff_table expected = {};
        for (size_t p = 0; p < ROLLOFF_PLANE_COUNT; ++p)
            zfuzz::raw_copy(expected.plane[p], table->plane[p], ROLLOFF_MODE_MESH_ENTRIES * sizeof(float));
        reference::normalize_table(&expected);
        const Before b = before();
        zandrel_normalize_rolloff_table(table);
        settle_nothing(op);
        for (size_t p = 0; p < ROLLOFF_PLANE_COUNT; ++p)
            ZFUZZ_CHECK(zfuzz::raw_same_values(table->plane[p], expected.plane[p], ROLLOFF_MODE_MESH_ENTRIES));
        close_lsc(op, written, ROLLOFF_PLANE_COUNT);
        ZFUZZ_CHECK(host_name_calls(b) == 0);
        ZFUZZ_CHECK(no_lines());
    }

    // Not the host's way; only memory safety and the name location.
    void null_context()
    {
        table_->get_calibration_items(nullptr);
        table_->format_calibration_data(nullptr);
        table_->autofocus_calibration(nullptr);
        table_->lensshading_calibration(nullptr);
        const golden_cal_source source = zandrel_goldenmodulecalibration_type(nullptr);
        ZFUZZ_CHECK(source == GOLDEN_MODULE_CAL_EEPROM || source == GOLDEN_MODULE_CAL_SOFTWARE);
        const char* returned = table_->get_actuator_name(nullptr, name_out_);
        ZFUZZ_CHECK(returned == nullptr || returned == QORIN_ACTUATOR || returned == VELTA_ACTUATOR);
        // Only the actuator-name operation has a record of its own to write.
        settle("every operation without a context", 8);
    }

    Harness& h_;
    calib_context* ctx_;
    const eeprom_operation_table* table_;
    uint8_t crc_;
    const char* configured_;
    const uint8_t* image_;
    af_tune_record* af_;
    wb_golden_record* golden_;
    bool lsc_null_;
    const char** name_out_;
    unsigned lens_shading_calls_ = 0;
    unsigned plane_rescales_ = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Harness& h = harness();
    ByteReader in(data, size);

    // The host's side of the context.
    const uint8_t crc_flags = in.u8();
    const uint8_t nulls = in.u8();
    const unsigned name_choice = in.u8() % kActuatorNameChoices;
    const uint8_t variables = in.u8();
    const int32_t width = in.i32();
    const int32_t height = in.i32();

    CallStep calls[kMaxCalls];
    const size_t call_count = in.u8() % (kMaxCalls + 1);
    for (size_t i = 0; i < call_count; ++i) {
        CallStep& c = calls[i];
        c = CallStep{static_cast<uint8_t>(in.u8() % kCallKinds), 0, 0, 0, 0};
        if (c.call == kCheckModuleInfo || c.call == kNormalizeTable)
            c.arg0 = in.u8();
        if (c.call == kRescalePlane) {
            c.arg0 = in.u8();
            c.arg1 = in.u8();
        }
        if (c.call == kNewSensorMode) {
            c.width = in.i32();
            c.height = in.i32();
        }
    }

    const char* configured = nullptr;
    if (name_choice != kCustomActuatorName) {
        configured = kActuatorNames[name_choice];
    } else {
        const size_t n = in.u8() % sizeof h.custom_name;
        memset(h.custom_name, 0, sizeof h.custom_name);
        in.take(h.custom_name, n < sizeof h.custom_name - 1 ? n : sizeof h.custom_name - 1);
        configured = h.custom_name;
    }
    ovrada_host_set_actuator_name(configured);
    switch (variables % kVariableChoices) {
    case kVariablesMoved:
        QORIN_ACTUATOR = kMovedQorin;
        VELTA_ACTUATOR = kMovedVelta;
        break;
    case kVariablesSwapped:
        QORIN_ACTUATOR = h.loaded_velta;
        VELTA_ACTUATOR = h.loaded_qorin;
        break;
    case kVariablesSame:
        QORIN_ACTUATOR = h.loaded_velta;
        break;
    case kVariablesCleared:
        QORIN_ACTUATOR = nullptr;
        VELTA_ACTUATOR = nullptr;
        break;
    default:
        break;
    }

    // Records back to their defaults, then the input's image and tables.
    // The lens-shading record is restored only when the last run changed it.
    h.eeprom.writable();
    zfuzz::raw_copy(h.eeprom.fill(), h.base_images[(nulls >> kBaseImageShift) % kBaseImages], EEPROM_MIN_SIZE);
    h.ctx.reset();
    h.af.reset();
    h.golden.reset();
    h.name_out.reset();
    h.lsc.unlock();
    if (h.lsc_changed)
        h.lsc.reset();
    h.lsc_changed = apply_patches(h, in);
    if (h.lsc_changed)
        h.lsc.settle_all(); // the tables as patched are the host's starting point

    const bool eeprom_null = nulls & kNullEeprom;
    const bool golden_null = nulls & kNullGolden;
    const bool lsc_null = nulls & kNullLensShading;
    const bool af_null = nulls & kNullAutofocus;
    const bool name_out_null = nulls & kNullNameOut;
    h.set_ctx(offsetof(calib_context, crc_flags), crc_flags);
    h.set_ctx(offsetof(calib_context, eeprom_buf),
              eeprom_null ? nullptr : h.eeprom.image());
    h.set_ctx(offsetof(calib_context, wb_golden_ptr),
              golden_null ? nullptr : reinterpret_cast<wb_golden_record*>(h.golden.record()));
    h.set_ctx(offsetof(calib_context, lsc_tune_ptr), lsc_null ? nullptr : static_cast<void*>(h.lsc.record()));
    h.set_ctx(offsetof(calib_context, af_tune_ptr),
              af_null ? nullptr : reinterpret_cast<af_tune_record*>(h.af.record()));
    h.set_ctx(offsetof(calib_context, output_width), width);
    h.set_ctx(offsetof(calib_context, output_height), height);

    h.eeprom.read_only();
    h.ctx.lock();
    h.af.lock();
    h.golden.lock();
    h.lsc.seal();
    h.name_out.lock();

    Run run(h, crc_flags, configured, eeprom_null, golden_null, lsc_null, af_null, name_out_null);
    for (size_t i = 0; i < call_count; ++i)
        h.lsc_changed = run.call(calls[i]) || h.lsc_changed;
    run.finish();

    QORIN_ACTUATOR = h.loaded_qorin;
    VELTA_ACTUATOR = h.loaded_velta;
    ovrada_host_set_actuator_name(nullptr);
    return 0;
}
