// SPDX-License-Identifier: Apache-2.0
// One camera start through the linked plug-in: every operation keeps to the
// fields the host model's table gives it on its path, and the table is not
// looser than what the plug-in does.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

#include "linked_plugin.h"
#include "lsc_model.h"
#include "records.h"

namespace {

using zandrel_host::camera_start;
using zandrel_host::CameraStartInput;
using zandrel_host::CameraStartResult;
using zandrel_host::HostRecord;
using zandrel_host::Span;

// A VELTA-like image with valid unit and golden values, autofocus slots and
// a lens-shading mesh; the id is set per case.
std::vector<uint8_t> image_with(uint8_t id, uint32_t golden_wb1)
{
    EepromImage image;
    image.id(id).unit_wb(4000, 4100, 4200).golden_wb(golden_wb1, 819, 273);
    for (int slot = 0; slot < EEPROM_AF_SLOT_COUNT; ++slot)
        image.le32(EEPROM_AF_OFFSET + EEPROM_AF_SLOT_STRIDE * slot, 0x100u + 0x11u * slot);
    image.le16(EEPROM_AF_EXTRA_WORD1_OFFSET, 0x321).le16(EEPROM_AF_EXTRA_WORD2_OFFSET, 0x654);
    for (int i = 0; i < EEPROM_LSC_PLANE_COUNT * EEPROM_LSC_MESH_NODES; ++i)
        image.le16(EEPROM_LSC_PLANE0_OFFSET + 2 * i, static_cast<uint16_t>(3000 + (i * 13) % 2000));
    return image.bytes();
}

size_t bytes_written(const zandrel_host::OperationTrace& op, HostRecord record)
{
    size_t n = 0;
    for (const Span& s : op.written[static_cast<int>(record)])
        n += s.size;
    return n;
}

struct PathCase {
    const char* name;
    uint8_t id;
    uint8_t crc_flags;
    uint32_t golden_wb1;
    std::optional<std::string> actuator;
    module_kind kind;
    // Bytes of the autofocus record slot 1 writes, and whether it writes
    // the golden arrays (3 x 12 floats).
    size_t slot1_autofocus_bytes;
    bool golden_arrays;
};

const PathCase kPathCases[] = {
    {"QORIN by id: seven words", 0x4F, 0x1E, 4095, std::nullopt, MODULE_QORIN, 14, true},
    {"VELTA by id: six words", 0x43, 0x1E, 4095, std::nullopt, MODULE_VELTA, 12, true},
    {"VELTA by the host's actuator", 0x12, 0x1E, 4095, "wv560", MODULE_VELTA, 12, true},
    {"not supported: no autofocus word", 0x12, 0x1E, 4095, std::nullopt, MODULE_NOT_SUPPORTED, 0, true},
    {"golden value 0: golden arrays kept", 0x4F, 0x1E, 0, std::nullopt, MODULE_QORIN, 14, false},
    {"golden data in software: golden arrays kept", 0x4F, 0x1A, 4095, std::nullopt, MODULE_QORIN, 14, false},
    {"vendor CRC failed", 0x4F, 0x1C, 4095, std::nullopt, MODULE_QORIN, 14, true},
};

// A start of the case's image with every slot called, at the default mode.
CameraStartInput path_input(const PathCase& c, const std::vector<uint8_t>& image)
{
    CameraStartInput input;
    input.image = &image;
    input.crc_flags = c.crc_flags;
    input.actuator = c.actuator;
    input.width = 4208;
    input.height = 3120;
    input.call_all = true;
    return input;
}

TEST(CameraStart, EveryOperationWritesExactlyItsFieldsOnItsPath)
{
    const zandrel_host::PluginOperations plugin = zandrel_host::linked_plugin();
    for (const PathCase& c : kPathCases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> image = image_with(c.id, c.golden_wb1);
        const CameraStartResult start = camera_start(plugin, path_input(c, image));
        EXPECT_EQ(start.slots, (std::vector<int>{0, 1, 3, 4, 5, 8}));
        EXPECT_EQ(start.kind, c.kind);
        const zandrel_host::WritePath path = zandrel_host::write_path_of(start, image, c.crc_flags);
        for (const zandrel_host::OperationTrace& op : start.operations) {
            SCOPED_TRACE("slot " + std::to_string(op.slot));
            EXPECT_TRUE(zandrel_host::writes_outside_fields(op, path).empty());
        }
        // The table is as tight as the plug-in: what it allows is written.
        // Autofocus words of VELTA and the white-balance ratios may keep the
        // pattern only by chance, which these values exclude.
        const zandrel_host::OperationTrace& format = start.operations[1];
        EXPECT_EQ(bytes_written(format, HostRecord::kAutofocus), c.slot1_autofocus_bytes);
        EXPECT_EQ(bytes_written(format, HostRecord::kGoldenWb), c.golden_arrays ? 3 * 12 * sizeof(float) : 0u);
        EXPECT_EQ(bytes_written(format, HostRecord::kContext), 25 * sizeof(float));
        // A byte of the stored address may equal the pattern's by chance.
        EXPECT_GT(bytes_written(start.operations[5], HostRecord::kNameOut), 0u);
    }
}

TEST(CameraStart, ByteGuardsAloneSeeWhatPageGuardsSee)
{
    // Without inaccessible pages (guard_pages false, as a lot runs) every
    // operation writes the same bytes and lines, and the records end alike.
    const zandrel_host::PluginOperations plugin = zandrel_host::linked_plugin();
    for (const PathCase& c : kPathCases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> image = image_with(c.id, c.golden_wb1);
        CameraStartResult starts[2];
        for (int g = 0; g < 2; ++g) {
            CameraStartInput input = path_input(c, image);
            input.guard_pages = g == 0;
            starts[g] = camera_start(plugin, input);
        }
        EXPECT_EQ(starts[1].slots, starts[0].slots);
        EXPECT_EQ(starts[1].lsc_after, starts[0].lsc_after);
        ASSERT_EQ(starts[1].operations.size(), starts[0].operations.size());
        for (size_t o = 0; o < starts[0].operations.size(); ++o) {
            SCOPED_TRACE("operation " + std::to_string(o));
            for (int r = 0; r < zandrel_host::kHostRecordCount; ++r) {
                EXPECT_EQ(bytes_written(starts[1].operations[o], static_cast<HostRecord>(r)),
                          bytes_written(starts[0].operations[o], static_cast<HostRecord>(r)));
                EXPECT_EQ(starts[1].operations[o].guards_written[r], starts[0].operations[o].guards_written[r]);
            }
            ASSERT_EQ(starts[1].operations[o].log.size(), starts[0].operations[o].log.size());
            for (size_t l = 0; l < starts[0].operations[o].log.size(); ++l)
                EXPECT_EQ(starts[1].operations[o].log[l].text, starts[0].operations[o].log[l].text);
        }
    }
}

TEST(CameraStart, WorkingTablesAreThoseSlot5CorrectedWith)
{
    const zandrel_host::PluginOperations plugin = zandrel_host::linked_plugin();
    const std::vector<uint8_t> image = image_with(0x43, 4095);
    CameraStartInput input;
    input.image = &image;
    input.crc_flags = 0x1E;
    input.width = 1024;
    input.height = 576;
    const CameraStartResult start = camera_start(plugin, input);
    // No record given: VELTA's default, as the plug-in identified the module.
    ASSERT_TRUE(start.default_record_for.has_value());
    EXPECT_EQ(*start.default_record_for, MODULE_VELTA);
    EXPECT_EQ(start.lsc_before, zandrel_host::make_lsc_record(zandrel_host::Maker::Velta));
    ASSERT_TRUE(start.working_tables != nullptr);
    EXPECT_TRUE(start.working_tables_complete);
    // Slot 5 divided the golden table exactly as the preparation did.
    EXPECT_EQ(std::memcmp(start.golden_divided->plane,
                          start.lsc_after.data() + LSC_GOLDEN_TABLE_OFFSET + offsetof(rolloff_table, plane),
                          sizeof start.golden_divided->plane),
              0);
}

} // namespace

namespace {

struct StrayCase {
    const char* name;
    int slot;
    HostRecord record;
    Span written; // offset and size of the change
    zandrel_host::WritePath path;
    bool stray;
};

const StrayCase kStrayCases[] = {
    {"af_word6 by VELTA formatting", 1, HostRecord::kAutofocus, {offsetof(af_tune_record, af_word6), 2},
     {MODULE_VELTA, false}, false},
    {"af_word6 by QORIN formatting", 1, HostRecord::kAutofocus, {offsetof(af_tune_record, af_word6), 2},
     {MODULE_QORIN, false}, true},
    {"af_word7 by VELTA formatting", 1, HostRecord::kAutofocus, {offsetof(af_tune_record, af_word7), 2},
     {MODULE_VELTA, false}, true},
    {"autofocus words, module not known", 1, HostRecord::kAutofocus, {offsetof(af_tune_record, infinity_pos1), 16},
     {zandrel_host::kAnyModule, false}, false},
    {"golden arrays when due", 1, HostRecord::kGoldenWb, {offsetof(wb_golden_record, golden_wb1), 144},
     {MODULE_QORIN, true}, false},
    {"golden arrays when not due", 1, HostRecord::kGoldenWb, {offsetof(wb_golden_record, golden_wb3), 4},
     {MODULE_QORIN, false}, true},
    {"af_module_id by formatting", 1, HostRecord::kAutofocus, {offsetof(af_tune_record, af_module_id), 2},
     {MODULE_QORIN, false}, true},
    {"calib_items by item selection", 0, HostRecord::kContext, {offsetof(calib_context, calib_items), 16},
     {MODULE_QORIN, false}, false},
    {"anything by the autofocus hook", 3, HostRecord::kContext, {offsetof(calib_context, calib_items), 4},
     {MODULE_QORIN, false}, true},
    {"rolloff entry 129 by lens shading", 5, HostRecord::kLensShading,
     {LSC_ROLLOFF_TABLE_OFFSET(11) + offsetof(rolloff_table, plane) + sizeof(float) * (3 * 221 + 129), 4},
     {MODULE_QORIN, false}, false},
    {"rolloff entry 130 by lens shading", 5, HostRecord::kLensShading,
     {LSC_ROLLOFF_TABLE_OFFSET(0) + offsetof(rolloff_table, plane) + sizeof(float) * 130, 4},
     {MODULE_QORIN, false}, true},
    {"a rolloff header by lens shading", 5, HostRecord::kLensShading, {LSC_ROLLOFF_TABLE_OFFSET(6), 4},
     {MODULE_QORIN, false}, true},
};

TEST(FieldTable, WritesOutsideTheOperationsFieldsOnItsPathAreStray)
{
    for (const StrayCase& c : kStrayCases) {
        SCOPED_TRACE(c.name);
        zandrel_host::OperationTrace op;
        op.slot = c.slot;
        op.written[static_cast<int>(c.record)].push_back(c.written);
        EXPECT_EQ(zandrel_host::writes_outside_fields(op, c.path).empty(), !c.stray);
    }
}

TEST(FieldTable, GuardWriteIsStrayOnEveryPath)
{
    zandrel_host::OperationTrace op;
    op.slot = 1;
    op.guards_written[static_cast<int>(HostRecord::kGoldenWb)].push_back(-1);
    const std::vector<zandrel_host::StrayWrite> stray = zandrel_host::writes_outside_fields(op, {MODULE_QORIN, true});
    ASSERT_EQ(stray.size(), 1u);
    EXPECT_EQ(stray[0].offset, -1);
}

} // namespace
