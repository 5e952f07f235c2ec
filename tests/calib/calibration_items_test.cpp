// SPDX-License-Identifier: Apache-2.0
// Calibration item selection: the four flags, af_module_id and the exact
// sequence of log lines on every path.
#include <string>

#include "records.h"

namespace {

using Lines = std::vector<std::string>;

// Drives zandrel_get_calibration_items through a fixture that links one calib_context to a valid
// EEPROM image and an autofocus record. A test edits the image, flags or pointers, calls run(),
// then compares the items, the module id word and the log of that one call. Edits must come before
// run(), which also empties the log. The last test needs no fixture: it tries the golden-source
// choice on every flag byte.
const std::string kItems = "zandrel_get_calibration_items:";

constexpr uint8_t kAllSections = CRC_MODULEVENDOR_MASK | CRC_GOLDENMODULEDATA_MASK | CRC_WB_MASK | CRC_LSC_MASK;

class CalibrationItems : public HostTest {
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        // 0x4F is recognised without the actuator name, and no white-balance value is 0 or
        // 0xFFFFFFFF, so with kAllSections this image offers all three items.
        eeprom.id(0x4F).unit_wb(4095, 4000, 3900);
        // Taken once: tests that change the image later rely on its setters editing this same
        // buffer.
        ctx.eeprom_buf = eeprom.data();
        ctx.af_tune_ptr = &af;
        // Stale values from the host: every call must overwrite all of them.
        for (uint32_t& item : ctx.calib_items)
            item = 7;
        // Not an id used here, so an expected module id of 0 proves the call wrote 0 rather than
        // left the word alone.
        af.af_module_id = 0xBEEF;
    }
    void run(uint8_t crc_flags)
    {
        ctx.crc_flags = crc_flags;
        clear_captured_log();
        zandrel_get_calibration_items(&ctx);
    }
    void expect_items(uint32_t af_item, uint32_t wb, uint32_t lsc, uint16_t module_id)
    {
        EXPECT_EQ(ctx.calib_items[0], af_item);
        EXPECT_EQ(ctx.calib_items[1], wb);
        EXPECT_EQ(ctx.calib_items[2], lsc);
        // No path offers the fourth item, yet it must go from 7 to 0.
        EXPECT_EQ(ctx.calib_items[3], 0u);
        EXPECT_EQ(af.af_module_id, module_id);
    }

    EepromImage eeprom;
    calib_context ctx{};
    af_tune_record af{};
};

TEST_F(CalibrationItems, VendorBitClearOffersNothingWithoutIdentifying)
{
    run(0);
    expect_items(0, 0, 0, 0);
    EXPECT_EQ(captured_texts(), (Lines{kItems + "567 CRC_MODULEVENDOR_MASK Not SET\n", kItems + "617 NOTHING SUPORTED\n"}));
    EXPECT_EQ(ovrada_host_actuator_name_calls(), 0u);
}

TEST_F(CalibrationItems, GoldenDataInEepromOffersAllThree)
{
    run(kAllSections);
    expect_items(1, 1, 1, 0x4F);
    EXPECT_EQ(captured_texts(), (Lines{
                                    kItems + "570 manufacturer->id = 0x4F\n",
                                    kItems + "576 else GOLDEN_MODULE calibration supported\n",
                                    kItems + "583 GOLDEN_MODULE_CAL_EEPROM\n",
                                    kItems + "592 GOLDEN_MODULE_CAL_EEPROM af is TRUE\n",
                                    kItems + "609 GOLDEN_MODULE_CAL_EEPROM WB is 1\n",
                                    kItems + "614 GOLDEN_MODULE_CAL_EEPROM LSC is 1\n",
                                }));
    for (const LogLine& line : captured_log()) {
        EXPECT_EQ(line.priority, 6);
        EXPECT_EQ(line.tag, "ovrada-sensor");
    }
}

TEST_F(CalibrationItems, GoldenDataInSoftwareWithholdsAutofocus)
{
    // Only the golden source changes: autofocus drops to 0 and the module id word is cleared
    // although 0x4F was recognised, while white balance and lens shading still follow their own
    // bits.
    run(kAllSections & ~CRC_GOLDENMODULEDATA_MASK);
    expect_items(0, 1, 1, 0);
    EXPECT_EQ(captured_texts(), (Lines{
                                    kItems + "570 manufacturer->id = 0x4F\n",
                                    kItems + "576 else GOLDEN_MODULE calibration supported\n",
                                    kItems + "580 GOLDEN_MODULE_CAL_SOFTWARE\n",
                                    kItems + "596 CRC_GOLDENMODULEDATA_MASK NOT SET afc is FALSE\n",
                                    kItems + "609 GOLDEN_MODULE_CAL_EEPROM WB is 1\n",
                                    kItems + "614 GOLDEN_MODULE_CAL_EEPROM LSC is 1\n",
                                }));
}

TEST_F(CalibrationItems, UnsupportedModuleOffersNothing)
{
    // 0x00 matches no maker, so identification turns to the actuator name; ak7346 matches none
    // either, and the call count below pins this to one query.
    eeprom.id(0x00);
    ovrada_host_set_actuator_name("ak7346");
    run(kAllSections);
    expect_items(0, 0, 0, 0);
    EXPECT_EQ(captured_texts(), (Lines{
                                    kItems + "570 manufacturer->id = 0x0\n",
                                    kItems + "574 MODULE_NOT_SUPPORTED manufacturer->id = 0x0\n",
                                    kItems + "617 NOTHING SUPORTED\n",
                                }));
    EXPECT_EQ(ovrada_host_actuator_name_calls(), 1u);
}

// The module id word holds the maker's byte itself, not the kind.
TEST_F(CalibrationItems, ModuleIdentifiedByNameStoresTheRawIdByte)
{
    eeprom.id(0x12);
    ovrada_host_set_actuator_name("wv560");
    run(kAllSections);
    expect_items(1, 1, 1, 0x12);
    EXPECT_EQ(captured_texts().front(), kItems + "570 manufacturer->id = 0x12\n");
}

// White balance is offered when its CRC bit is set and none of the three values is 0 or
// 0xFFFFFFFF. For example 4095, 0, 3900 gives 0 because of the second value, while the neighbours
// 1 and 0xFFFFFFFE still give 1.
TEST_F(CalibrationItems, WhiteBalanceTest)
{
    static const struct {
        const char* name;
        uint8_t crc_flags;
        uint32_t wb1, wb2, wb3;
        uint32_t expected;
    } kCases[] = {
        {"valid", kAllSections, 4095, 4000, 3900, 1},
        {"just above erased", kAllSections, 1, 1, 1, 1},
        {"just below unprogrammed", kAllSections, 0xFFFFFFFE, 0xFFFFFFFE, 0xFFFFFFFE, 1},
        {"first erased", kAllSections, 0, 4000, 3900, 0},
        {"second erased", kAllSections, 4095, 0, 3900, 0},
        {"third unprogrammed", kAllSections, 4095, 4000, 0xFFFFFFFF, 0},
        {"first unprogrammed", kAllSections, 0xFFFFFFFF, 4000, 3900, 0},
        {"wb crc clear", kAllSections & ~CRC_WB_MASK, 4095, 4000, 3900, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        eeprom.unit_wb(c.wb1, c.wb2, c.wb3);
        run(c.crc_flags);
        EXPECT_EQ(ctx.calib_items[1], c.expected);
        EXPECT_EQ(captured_texts().at(4), kItems + "609 GOLDEN_MODULE_CAL_EEPROM WB is " + std::to_string(c.expected) + "\n");
    }
}

TEST_F(CalibrationItems, LensShadingFollowsItsBitAlone)
{
    // Lens shading alone is offered here, without golden data or white balance; the second run
    // reverses all three flags.
    run(CRC_MODULEVENDOR_MASK | CRC_LSC_MASK);
    expect_items(0, 0, 1, 0);
    run(CRC_MODULEVENDOR_MASK | CRC_GOLDENMODULEDATA_MASK | CRC_WB_MASK);
    expect_items(1, 1, 0, 0x4F);
    EXPECT_EQ(captured_texts().back(), kItems + "614 GOLDEN_MODULE_CAL_EEPROM LSC is 0\n");
}

TEST_F(CalibrationItems, UnreadBitsChangeNothing)
{
    run(0x01 | 0x20 | 0x40 | 0x80);
    expect_items(0, 0, 0, 0);
    EXPECT_EQ(captured_texts(), (Lines{kItems + "567 CRC_MODULEVENDOR_MASK Not SET\n", kItems + "617 NOTHING SUPORTED\n"}));
    // 0xE1 is the same four bits as above, now added to the full set.
    run(kAllSections | 0xE1);
    expect_items(1, 1, 1, 0x4F);
}

TEST_F(CalibrationItems, SecondCallGivesTheSameResult)
{
    run(kAllSections);
    // A copy, since the next run() clears the log.
    const Lines first = captured_texts();
    run(kAllSections);
    expect_items(1, 1, 1, 0x4F);
    EXPECT_EQ(captured_texts(), first);
}

// A null autofocus record costs only the module id word; the flags and the
// lines are those of a valid record.
TEST_F(CalibrationItems, NullAutofocusRecordIsNotWritten)
{
    run(kAllSections);
    const Lines with_record = captured_texts();
    // af still holds 0x4F from the first run, so its module id would prove nothing here; the flags
    // and lines are compared instead.
    ctx.af_tune_ptr = nullptr;
    run(kAllSections);
    EXPECT_EQ(ctx.calib_items[0], 1u);
    EXPECT_EQ(ctx.calib_items[1], 1u);
    EXPECT_EQ(ctx.calib_items[2], 1u);
    EXPECT_EQ(captured_texts(), with_record);
}

TEST_F(CalibrationItems, NullImageOffersNothingAndSaysWhy)
{
    // af stays linked, so its module id word must still be cleared to 0 although no id byte can be
    // read.
    ctx.eeprom_buf = nullptr;
    run(kAllSections);
    expect_items(0, 0, 0, 0);
    EXPECT_EQ(captured_texts(), (Lines{kItems + "565 Null Pointer eeprom_buf\n", kItems + "617 NOTHING SUPORTED\n"}));
    // Without the vendor bit the image is not needed: the usual lines.
    run(0);
    EXPECT_EQ(captured_texts(), (Lines{kItems + "567 CRC_MODULEVENDOR_MASK Not SET\n", kItems + "617 NOTHING SUPORTED\n"}));
}

TEST(GoldenSource, FollowsBit0x04Only)
{
    calib_context ctx{};
    // An int, because a uint8_t counter would wrap from 255 to 0 and never end the loop.
    for (int flags = 0; flags < 256; ++flags) {
        ctx.crc_flags = static_cast<uint8_t>(flags);
        EXPECT_EQ(zandrel_goldenmodulecalibration_type(&ctx),
                  (flags & 0x04) ? GOLDEN_MODULE_CAL_EEPROM : GOLDEN_MODULE_CAL_SOFTWARE);
    }
    EXPECT_EQ(zandrel_goldenmodulecalibration_type(nullptr), GOLDEN_MODULE_CAL_SOFTWARE);
}

} // namespace
