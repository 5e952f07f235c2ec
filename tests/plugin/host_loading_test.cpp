// SPDX-License-Identifier: Apache-2.0
// The plug-in as the host reaches it: loaded with dlopen, entered through
// zandrel_eeprom_open_lib, called only through the table's slots. This
// program does not link the plug-in; it links only the host stand-in, which
// the plug-in's own DT_NEEDED entry names.
#include <dlfcn.h>

#include <string>

#include "records.h"

namespace {

using OpenLib = const eeprom_operation_table* (*)(void);

// The plug-in is loaded once for the whole suite: SetUpTestSuite fills the static handle and
// open_lib, and the tests share them until TearDownTestSuite unloads it. Tests reach the
// operations through the table that open_lib returns and use the handle only for dlsym lookups,
// which show what the plug-in exports.
class HostLoading : public HostTest {
protected:
    static void SetUpTestSuite()
    {
        // RTLD_NOW resolves the plug-in's function references during the load, so a routine
        // missing from the host library fails here and not at the first call. RTLD_LOCAL keeps its
        // symbols out of the global scope, so lookups must go through this handle.
        handle = dlopen(ZANDREL_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
        // A failed ASSERT returns from this function at once, so dlsym never runs on a null
        // handle.
        ASSERT_NE(handle, nullptr) << dlerror();
        open_lib = reinterpret_cast<OpenLib>(dlsym(handle, "zandrel_eeprom_open_lib"));
        ASSERT_NE(open_lib, nullptr) << dlerror();
    }
    static void TearDownTestSuite()
    {
        if (handle != nullptr)
            dlclose(handle);
        handle = nullptr;
    }
    static void* handle;
    static OpenLib open_lib;
};
void* HostLoading::handle = nullptr;
OpenLib HostLoading::open_lib = nullptr;

TEST_F(HostLoading, TableIsFixedAndSlotFourIsTheHostsRoutine)
{
    const eeprom_operation_table* table = open_lib();
    ASSERT_NE(table, nullptr);
    // A second call has to give the same address: the table is one lasting object, not one built
    // per call.
    EXPECT_EQ(open_lib(), table);
    EXPECT_EQ(table->slot_2, nullptr);
    EXPECT_EQ(table->slot_6, nullptr);
    EXPECT_EQ(table->slot_7, nullptr);
    // Program and plug-in both bind this name to the host library, so the addresses are equal. The
    // casts to void* give both sides one comparable type.
    EXPECT_EQ(reinterpret_cast<void*>(table->whitebalance_calibration),
              reinterpret_cast<void*>(&eeprom_whitebalance_calibration));
    EXPECT_EQ(reinterpret_cast<void*>(table->get_calibration_items), dlsym(handle, "zandrel_get_calibration_items"));
    EXPECT_EQ(reinterpret_cast<void*>(table->format_calibration_data), dlsym(handle, "zandrel_format_calibration_data"));
    EXPECT_EQ(reinterpret_cast<void*>(table->autofocus_calibration), dlsym(handle, "zandrel_autofocus_calibration"));
    EXPECT_EQ(reinterpret_cast<void*>(table->lensshading_calibration), dlsym(handle, "zandrel_lensshading_calibration"));
    EXPECT_EQ(reinterpret_cast<void*>(table->get_actuator_name), dlsym(handle, "zandrel_get_actuator_name"));
    // The internal per-table scaler is not reachable by name.
    EXPECT_EQ(dlsym(handle, "zandrel_scale_rolloff_table"), nullptr);
}

TEST_F(HostLoading, OneCameraStartThroughTheSlots)
{
    EepromImage eeprom;
    // The first two autofocus slots hold 291 and 1110; the log below prints each with its low
    // byte, 0x23 = 35 and 0x56 = 86. The unit values 4095, 8190 and 4095 stand for 1.0, 2.0 and
    // 1.0.
    eeprom.id(0x43).le32(EEPROM_AF_OFFSET, 0x123).le32(EEPROM_AF_OFFSET + 4, 0x456).unit_wb(4095, 8190, 4095);
    eeprom.golden_wb(4095, 819, 273);
    calib_context ctx{};
    af_tune_record af{};
    wb_golden_record golden{};
    ctx.crc_flags = CRC_MODULEVENDOR_MASK | CRC_GOLDENMODULEDATA_MASK | CRC_WB_MASK | CRC_LSC_MASK;
    ctx.eeprom_buf = eeprom.data();
    ctx.af_tune_ptr = &af;
    ctx.wb_golden_ptr = &golden;

    const eeprom_operation_table* table = open_lib();
    table->get_calibration_items(&ctx);
    table->format_calibration_data(&ctx);
    table->autofocus_calibration(&ctx);
    table->whitebalance_calibration(&ctx);
    const char* actuator = nullptr;
    // EXPECT_EQ holds its operands by reference, so actuator is read after the call has stored
    // into it.
    EXPECT_EQ(table->get_actuator_name(&ctx, &actuator), actuator);

    EXPECT_EQ(ctx.calib_items[0], 1u);
    EXPECT_EQ(ctx.calib_items[1], 1u);
    EXPECT_EQ(ctx.calib_items[2], 1u);
    EXPECT_EQ(ctx.calib_items[3], 0u);
    EXPECT_EQ(af.af_module_id, 0x43);
    EXPECT_EQ(af.infinity_pos1, 0x123);
    EXPECT_EQ(ctx.wb_ratio2[11], 2.0f);
    // The second golden value lands in golden_wb3: 819 / 4095 is 0.2, and single-precision
    // division rounds it to exactly 0.2f.
    EXPECT_EQ(golden.golden_wb3[0], 0.2f);
    ASSERT_NE(actuator, nullptr);
    EXPECT_STREQ(actuator, "wv560");
    // dlsym gives the address of the pointer variable, hence the extra dereference. Equal pointers
    // show that the library's own string was handed out, not a copy.
    EXPECT_EQ(actuator, *static_cast<const char* const*>(dlsym(handle, "VELTA_ACTUATOR")));
    EXPECT_EQ(ovrada_host_whitebalance_calls(), 1u);
    // Id 0x43 settles the maker by itself, so the host's name routine stays uncalled through the
    // whole sequence.
    EXPECT_EQ(ovrada_host_actuator_name_calls(), 0u);

    // The list is exact and ordered: six lines from item selection, two from formatting, two from
    // the autofocus hook. The white-balance and actuator-name calls add none.
    const std::vector<std::string> expected = {
        "zandrel_get_calibration_items:570 manufacturer->id = 0x43\n",
        "zandrel_get_calibration_items:576 else GOLDEN_MODULE calibration supported\n",
        "zandrel_get_calibration_items:583 GOLDEN_MODULE_CAL_EEPROM\n",
        "zandrel_get_calibration_items:592 GOLDEN_MODULE_CAL_EEPROM af is TRUE\n",
        "zandrel_get_calibration_items:609 GOLDEN_MODULE_CAL_EEPROM WB is 1\n",
        "zandrel_get_calibration_items:614 GOLDEN_MODULE_CAL_EEPROM LSC is 1\n",
        "zandrel_format_afdata:643 calib_ptr->infinity_pos1 = 291, AF[AF_offset] = 35\n",
        "zandrel_format_afdata:644 calib_ptr->infinity_pos2 = 1110, AF[AF_offset+4] = 86\n",
        "zandrel_autofocus_calibration:743 MODULE_VELTA\n",
        "zandrel_autofocus_calibration:744 QV Algorithm has to do the calibration\n",
    };
    EXPECT_EQ(captured_texts(), expected);
    for (const LogLine& line : captured_log()) {
        EXPECT_EQ(line.priority, 6);
        EXPECT_EQ(line.tag, "ovrada-sensor");
    }
}

} // namespace
