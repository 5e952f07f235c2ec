// SPDX-License-Identifier: Apache-2.0
// Every byte of the host's records outside the plug-in's fields keeps what
// the host left there, whatever the sequence of operations.
#include "field_writes.h"
#include "records.h"

namespace {

// Runs five of the plug-in's functions over guarded records and compares the records byte by byte
// with their earlier state. Each case builds its own image and records, fills in the host's
// inputs, takes the snapshot, makes the calls twice and then looks for changes outside the allowed
// fields.
constexpr uint8_t kAllSections = CRC_MODULEVENDOR_MASK | CRC_GOLDENMODULEDATA_MASK | CRC_WB_MASK | CRC_LSC_MASK;

// What any operation may change in each record: the host model's table.
using zandrel_host::HostRecord;
using zandrel_host::plugin_fields;

using RecordGuard = HostTest;

TEST_F(RecordGuard, OperationsWriteOnlyTheirFields)
{
    static const struct {
        const char* name;
        uint8_t id;
        const char* actuator;
        uint8_t crc_flags;
    } kCases[] = {
        {"qorin, all sections", 0x4F, nullptr, kAllSections},
        {"velta, all sections", 0x53, nullptr, kAllSections},
        {"velta by name, golden in software", 0x12, "wv560", kAllSections & ~CRC_GOLDENMODULEDATA_MASK},
        {"unsupported", 0x12, "ak7345x", kAllSections},
        {"vendor bit clear", 0x4F, nullptr, 0xFF & ~CRC_MODULEVENDOR_MASK},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // Set for every case, null included, so that a name from the previous case cannot decide
        // this one's module.
        ovrada_host_set_actuator_name(c.actuator);
        EepromImage eeprom;
        eeprom.id(c.id).unit_wb(4000, 4100, 4200).golden_wb(4095, 819, 273);
        // Each of the 24 bytes gets the low byte of its own offset, so no two are equal.
        for (size_t i = EEPROM_AF_OFFSET; i < EEPROM_AF_OFFSET + 24; ++i)
            eeprom.bytes()[i] = static_cast<uint8_t>(i);
        const std::vector<uint8_t> image_before = eeprom.bytes();

        Guarded<calib_context> ctx;
        Guarded<af_tune_record> af;
        Guarded<wb_golden_record> golden;
        ctx->crc_flags = c.crc_flags;
        ctx->eeprom_buf = eeprom.data();
        ctx->af_tune_ptr = af.get();
        ctx->wb_golden_ptr = golden.get();
        ctx->lsc_tune_ptr = nullptr;
        ctx->output_width = 4208;
        ctx->output_height = 3120;
        // Must follow the assignments above: taken earlier, the test's own pointers, flags and
        // sizes would count as changes.
        ctx.snapshot();

        const eeprom_operation_table* table = zandrel_eeprom_open_lib();
        // The second round starts from records the first has already filled.
        for (int round = 0; round < 2; ++round) {
            table->get_calibration_items(ctx.get());
            table->format_calibration_data(ctx.get());
            table->autofocus_calibration(ctx.get());
            const char* name = nullptr;
            table->get_actuator_name(ctx.get(), &name);
            zandrel_goldenmodulecalibration_type(ctx.get());
        }
        // Comparing with an empty vector, rather than testing empty(), makes a failure print the
        // offending offsets.
        EXPECT_EQ(ctx.changed_outside(plugin_fields(HostRecord::kContext)), std::vector<long>{});
        EXPECT_EQ(af.changed_outside(plugin_fields(HostRecord::kAutofocus)), std::vector<long>{});
        EXPECT_EQ(golden.changed_outside(plugin_fields(HostRecord::kGoldenWb)), std::vector<long>{});
        EXPECT_EQ(eeprom.bytes(), image_before);
    }
}

} // namespace
