// SPDX-License-Identifier: Apache-2.0
// The conformance test of an installed plug-in: opens
// libovrada_zandrel_eeprom.so by its name, as the host does, and checks
// what the host relies on in the file that is actually there, whatever
// compiler and flags built it:
//
//   exports     the twelve names resolve
//   table       zandrel_eeprom_open_lib returns one table; its slots hold
//               the exported operations, the host's own white-balance
//               routine in slot 4 and null in slots 2, 6 and 7
//   layout      slots 0 and 1 on a QORIN image write the fields the host
//               reads, at the host's byte offsets, with the values it
//               expects, and no other byte of its records (the host
//               model's field table; the offsets are pinned on 32-bit
//               targets by src/plugin/layout_check.c, compiled in)
//   digest      the lens-shading battery (tests/lsc/lsc_battery.h) through
//               the opened file gives the committed digest
//
// Prints one line per check and, last, "PASS LSC-DIGEST <digest>" (exit
// status 0) or "FAIL LSC-DIGEST <digest> ..." (exit status 1). Built by
// CMake for every leg (run under qemu-arm on the ARM legs against that
// leg's library) and by Soong as the cc_test zandrel_conformance_test.
#include <dlfcn.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "field_writes.h"
#include "guarded_memory.h"
#include "lsc_battery.h"
#include "zandrel_eeprom.h"

#ifndef ZANDREL_EXPECTED_LSC_DIGEST
#error "ZANDREL_EXPECTED_LSC_DIGEST: the line of tests/lsc/lsc_digest.expected, as a string"
#endif

namespace {

constexpr const char kPluginName[] = "libovrada_zandrel_eeprom.so";

int g_failures = 0;

void report(bool ok, const std::string& what)
{
    std::printf("%s %s\n", ok ? "ok  " : "FAIL", what.c_str());
    if (!ok)
        ++g_failures;
}

template <typename T>
T symbol(void* handle, const char* name)
{
    return reinterpret_cast<T>(dlsym(handle, name));
}

void check_exports(void* handle)
{
    static const char* const kNames[] = {
        "zandrel_eeprom_open_lib",         "zandrel_check_module_info",     "zandrel_get_actuator_name",
        "zandrel_get_calibration_items",   "zandrel_goldenmodulecalibration_type",
        "zandrel_format_calibration_data", "zandrel_autofocus_calibration", "mesh_rolloff_V4_ScaleMesh_latest",
        "zandrel_normalize_rolloff_table", "zandrel_lensshading_calibration", "QORIN_ACTUATOR", "VELTA_ACTUATOR",
    };
    int found = 0;
    for (const char* name : kNames) {
        if (dlsym(handle, name) != nullptr)
            ++found;
        else
            report(false, std::string("export ") + name + " does not resolve");
    }
    report(found == 12, "exports: " + std::to_string(found) + " of 12 names resolve");
}

const eeprom_operation_table* check_table(void* handle)
{
    using OpenLib = const eeprom_operation_table* (*)();
    const auto open_lib = symbol<OpenLib>(handle, "zandrel_eeprom_open_lib");
    if (open_lib == nullptr)
        return nullptr;
    const eeprom_operation_table* table = open_lib();
    if (table == nullptr || table != open_lib()) {
        report(false, "table: zandrel_eeprom_open_lib does not return one table");
        return nullptr;
    }
    // dlsym on the handle also searches the libraries the plug-in needs:
    // the host library's routine is the one slot 4 must hold.
    const struct {
        const char* slot;
        const void* held;
        const void* expected; // null: the slot must be null
    } kSlots[] = {
        {"0", reinterpret_cast<const void*>(table->get_calibration_items),
         dlsym(handle, "zandrel_get_calibration_items")},
        {"1", reinterpret_cast<const void*>(table->format_calibration_data),
         dlsym(handle, "zandrel_format_calibration_data")},
        {"2", reinterpret_cast<const void*>(table->slot_2), nullptr},
        {"3", reinterpret_cast<const void*>(table->autofocus_calibration),
         dlsym(handle, "zandrel_autofocus_calibration")},
        {"4", reinterpret_cast<const void*>(table->whitebalance_calibration),
         dlsym(handle, "eeprom_whitebalance_calibration")},
        {"5", reinterpret_cast<const void*>(table->lensshading_calibration),
         dlsym(handle, "zandrel_lensshading_calibration")},
        {"6", reinterpret_cast<const void*>(table->slot_6), nullptr},
        {"7", reinterpret_cast<const void*>(table->slot_7), nullptr},
        {"8", reinterpret_cast<const void*>(table->get_actuator_name), dlsym(handle, "zandrel_get_actuator_name")},
    };
    const bool null_slot[9] = {false, false, true, false, false, false, true, true, false};
    bool all = true;
    for (int i = 0; i < 9; ++i) {
        const auto& s = kSlots[i];
        const bool ok = null_slot[i] ? s.held == nullptr : s.expected != nullptr && s.held == s.expected;
        if (!ok) {
            report(false, std::string("table: slot ") + s.slot + " does not hold what the host calls there");
            all = false;
        }
    }
    report(all, "table: one table, slots 0 to 8 as the host reads them");
    return all ? table : nullptr;
}

void put_le32(std::vector<uint8_t>& image, size_t offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        image[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

float float_at(const uint8_t* record, size_t offset)
{
    float f;
    std::memcpy(&f, record + offset, sizeof f);
    return f;
}

// Every entry of `count` floats from `offset` holds exactly `expected`.
bool floats_are(const uint8_t* record, size_t offset, int count, float expected)
{
    for (int i = 0; i < count; ++i) {
        const float f = float_at(record, offset + 4 * static_cast<size_t>(i));
        if (std::memcmp(&f, &expected, sizeof f) != 0)
            return false;
    }
    return true;
}

// Slots 0 and 1 on a QORIN image whose white-balance values are 2, 1 and
// 3 (unit) and 1, 2 and 4 (golden) in the EEPROM's fixed point, with every
// CRC good: exact in single precision, so the expected bits are literal.
void check_layout(const eeprom_operation_table& table)
{
    using zandrel_host::GuardedRecord;
    using zandrel_host::HostRecord;
    using zandrel_host::Span;
    std::vector<uint8_t> image(EEPROM_MIN_SIZE, 0);
    image[EEPROM_MAKER_ID_OFFSET] = 'O';
    put_le32(image, EEPROM_UNIT_WB1_OFFSET, 8190);
    put_le32(image, EEPROM_UNIT_WB2_OFFSET, 4095);
    put_le32(image, EEPROM_UNIT_WB3_OFFSET, 12285);
    put_le32(image, EEPROM_GOLDEN_WB1_OFFSET, 4095);
    put_le32(image, EEPROM_GOLDEN_WB2_OFFSET, 8190);
    put_le32(image, EEPROM_GOLDEN_WB3_OFFSET, 16380);

    GuardedRecord<calib_context> ctx;
    GuardedRecord<af_tune_record> af;
    GuardedRecord<wb_golden_record> golden;
    ctx->crc_flags = CRC_MODULEVENDOR_MASK | CRC_GOLDENMODULEDATA_MASK | CRC_WB_MASK | CRC_LSC_MASK;
    ctx->eeprom_buf = image.data();
    ctx->af_tune_ptr = af.get();
    ctx->wb_golden_ptr = golden.get();
    ctx->lsc_tune_ptr = nullptr;
    ctx.snapshot();
    af.snapshot();
    golden.snapshot();
    table.get_calibration_items(ctx.get());
    table.format_calibration_data(ctx.get());

    const zandrel_host::WritePath path{MODULE_QORIN, true};
    auto allowed = [&path](HostRecord record) {
        std::vector<Span> spans = zandrel_host::writable_spans(0, record, path);
        for (const Span& s : zandrel_host::writable_spans(1, record, path))
            spans.push_back(s);
        return spans;
    };
    const size_t stray = ctx.changed_outside(allowed(HostRecord::kContext)).size() +
                         af.changed_outside(allowed(HostRecord::kAutofocus)).size() +
                         golden.changed_outside(allowed(HostRecord::kGoldenWb)).size();
    report(stray == 0, "layout: no byte written outside the fields of slots 0 and 1 (" + std::to_string(stray) +
                           " stray)");

    const uint8_t* c = ctx.data();
    const uint8_t* g = golden.data();
    bool items = true;
    for (int i = 0; i < CALIB_ITEM_COUNT; ++i) {
        uint32_t item;
        std::memcpy(&item, c + offsetof(calib_context, calib_items) + 4 * static_cast<size_t>(i), sizeof item);
        items = items && (item == 0 || item == 1);
    }
    report(items, "layout: calib_items at byte " + std::to_string(offsetof(calib_context, calib_items)) +
                      " hold flags of 0 or 1");
    report(floats_are(c, offsetof(calib_context, wb_ratio1), WB_RATIO_ENTRIES, 2.0f) &&
               floats_are(c, offsetof(calib_context, wb_ratio2), WB_RATIO_ENTRIES, 1.0f) &&
               floats_are(c, offsetof(calib_context, wb_ratio3), 1, 3.0f),
           "layout: unit white-balance ratios 2, 1, 3 at bytes " +
               std::to_string(offsetof(calib_context, wb_ratio1)) + ", " +
               std::to_string(offsetof(calib_context, wb_ratio2)) + ", " +
               std::to_string(offsetof(calib_context, wb_ratio3)));
    // The formatting operation fills golden_wb1 from the first value,
    // golden_wb3 from the second and golden_wb2 from the third.
    report(floats_are(g, offsetof(wb_golden_record, golden_wb1), WB_RATIO_ENTRIES, 1.0f) &&
               floats_are(g, offsetof(wb_golden_record, golden_wb3), WB_RATIO_ENTRIES, 2.0f) &&
               floats_are(g, offsetof(wb_golden_record, golden_wb2), WB_RATIO_ENTRIES, 4.0f),
           "layout: golden arrays 1, 4, 2 at bytes " + std::to_string(offsetof(wb_golden_record, golden_wb1)) +
               ", " + std::to_string(offsetof(wb_golden_record, golden_wb2)) + ", " +
               std::to_string(offsetof(wb_golden_record, golden_wb3)) + " of the golden record");
}

} // namespace

int main()
{
    std::printf("zandrel-eeprom conformance test: opening %s as the host does\n", kPluginName);
    dlerror();
    void* handle = dlopen(kPluginName, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* reason = dlerror();
        std::printf("FAIL cannot open %s: %s\n", kPluginName, reason ? reason : "unknown reason");
        return 1;
    }
    Dl_info info{};
    const void* entry = dlsym(handle, "zandrel_eeprom_open_lib");
    if (entry != nullptr && dladdr(entry, &info) != 0 && info.dli_fname != nullptr)
        std::printf("plug-in %s\n", info.dli_fname);

    check_exports(handle);
    const eeprom_operation_table* table = check_table(handle);
    if (table != nullptr)
        check_layout(*table);

    std::string line = "LSC-DIGEST (not run)";
    const LscEntryPoints lsc = {
        symbol<void (*)(const float*, float*, int32_t, int32_t)>(handle, "mesh_rolloff_V4_ScaleMesh_latest"),
        symbol<void (*)(rolloff_table*)>(handle, "zandrel_normalize_rolloff_table"),
        symbol<void (*)(calib_context*)>(handle, "zandrel_lensshading_calibration"),
    };
    if (lsc.rescale != nullptr && lsc.normalize != nullptr && lsc.calibrate != nullptr) {
        line = lsc_digest_line(run_lsc_battery(lsc));
        report(line == ZANDREL_EXPECTED_LSC_DIGEST,
               "digest: " + line + " (expected " + ZANDREL_EXPECTED_LSC_DIGEST + ")");
    } else {
        report(false, "digest: the lens-shading functions do not resolve");
    }

    if (g_failures == 0) {
        std::printf("PASS %s\n", line.c_str());
        return 0;
    }
    std::printf("FAIL %s (expected %s), %d check%s failed\n", line.c_str(), ZANDREL_EXPECTED_LSC_DIGEST, g_failures,
                g_failures == 1 ? "" : "s");
    return 1;
}
