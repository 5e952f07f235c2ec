// SPDX-License-Identifier: Apache-2.0
// Calibration data formatting and the autofocus hook.
#include <cmath>
#include <string>

#include "records.h"
#include "reference.h"

namespace {

using Lines = std::vector<std::string>;

// Cases start from all four bits and take one away, so that a changed result can be put down to
// that bit.
constexpr uint8_t kAllSections = CRC_MODULEVENDOR_MASK | CRC_GOLDENMODULEDATA_MASK | CRC_WB_MASK | CRC_LSC_MASK;
// The fill values differ from every value the tests expect to be written, so a field that still
// holds one was not stored to. -7.5 is exact in binary, which allows comparison with plain
// equality.
constexpr uint16_t kUntouched = 0x5A5A;
constexpr float kUntouchedGolden = -7.5f;

// GoogleTest builds a new fixture for each TEST_F, so records never carry over between tests.
// Within one test they do: run() clears only the captured log, and a loop over cases must restore
// any record it wants to see untouched.
class Formatting : public HostTest {
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        // Six autofocus slots with bits above bit 15 that must be dropped.
        for (int slot = 0; slot < EEPROM_AF_SLOT_COUNT; ++slot)
            eeprom.le32(EEPROM_AF_OFFSET + 4 * slot, 0xABC00000u + 0x101u * static_cast<uint32_t>(slot + 1));
        // Both extra words have different high and low bytes, and 0xFEDC has its top bit set, so a
        // swapped byte order or a lost half would show.
        eeprom.le16(EEPROM_AF_EXTRA_WORD1_OFFSET, 0x1234).le16(EEPROM_AF_EXTRA_WORD2_OFFSET, 0xFEDC);
        // Stored ratios are fractions of 4095: the unit values give 1, 2 and 0, the golden ones 1,
        // 0.2 and 1/15. All three differ within each set, so a value that lands in the wrong array
        // is noticed.
        eeprom.unit_wb(4095, 8190, 0).golden_wb(4095, 819, 273);
        ctx.eeprom_buf = eeprom.data();
        ctx.af_tune_ptr = &af;
        ctx.wb_golden_ptr = &golden;
        ctx.crc_flags = kAllSections;
        // The walk relies on the nine words lying side by side from af_module_id to af_word8,
        // which layout_check.c asserts by offset.
        uint16_t* words = &af.af_module_id;
        for (int w = 0; w < 9; ++w)
            words[w] = kUntouched;
        fill_golden(kUntouchedGolden);
    }
    // Loops call this again before each run; otherwise golden values written by an earlier case
    // could pass for output of the current one.
    void fill_golden(float value)
    {
        for (int i = 0; i < WB_RATIO_ENTRIES; ++i)
            golden.golden_wb1[i] = golden.golden_wb2[i] = golden.golden_wb3[i] = value;
    }
    void run()
    {
        clear_captured_log();
        zandrel_format_calibration_data(&ctx);
    }
    // EXPECT_EQ does not stop the test, so every wrong entry is reported, with the trace naming
    // the array it belongs to.
    void expect_all(const float* array, float value, const char* what)
    {
        SCOPED_TRACE(what);
        for (int i = 0; i < WB_RATIO_ENTRIES; ++i)
            EXPECT_EQ(array[i], value) << "entry " << i;
    }
    // The values follow from the unit white balance stored in SetUp, so this fits only tests that
    // leave those three words alone. wb_ratio3 is a single float, unlike the two arrays before it.
    void expect_unit_wb()
    {
        expect_all(ctx.wb_ratio1, 1.0f, "wb_ratio1");
        expect_all(ctx.wb_ratio2, 2.0f, "wb_ratio2");
        EXPECT_EQ(ctx.wb_ratio3, 0.0f);
    }

    EepromImage eeprom;
    // Value initialization zeroes the record, so pointers that SetUp does not set, such as
    // lsc_tune_ptr, are null.
    calib_context ctx{};
    af_tune_record af{};
    wb_golden_record golden{};
};

// Slots 0 to 4 go to the first five words after af_module_id, and the two extra words to af_word7
// and af_word8. Slot 5 holds 0x0606 but is not used for this module, so af_word6 keeps its fill
// value.
TEST_F(Formatting, QorinFillsSevenWordsSilently)
{
    eeprom.id(0x4F);
    run();
    EXPECT_EQ(af.infinity_pos1, 0x0101);
    EXPECT_EQ(af.infinity_pos2, 0x0202);
    EXPECT_EQ(af.af_word3, 0x0303);
    EXPECT_EQ(af.af_word4, 0x0404);
    EXPECT_EQ(af.af_word5, 0x0505);
    EXPECT_EQ(af.af_word6, kUntouched);
    EXPECT_EQ(af.af_word7, 0x1234);
    EXPECT_EQ(af.af_word8, 0xFEDC);
    EXPECT_EQ(af.af_module_id, kUntouched);
    EXPECT_TRUE(captured_texts().empty());
    expect_unit_wb();
}

// Id 0x53 is accepted because clearing bit 0x10 gives 0x43. Here all six slots are copied and the
// extra words are left out, the reverse of the other module at af_word6 to af_word8.
TEST_F(Formatting, VeltaFillsSixWordsAndLogsTheInfinityPositions)
{
    eeprom.id(0x53).le32(EEPROM_AF_OFFSET, 0x123);
    run();
    EXPECT_EQ(af.infinity_pos1, 291);
    EXPECT_EQ(af.infinity_pos2, 0x0202);
    EXPECT_EQ(af.af_word3, 0x0303);
    EXPECT_EQ(af.af_word4, 0x0404);
    EXPECT_EQ(af.af_word5, 0x0505);
    EXPECT_EQ(af.af_word6, 0x0606);
    EXPECT_EQ(af.af_word7, kUntouched);
    EXPECT_EQ(af.af_word8, kUntouched);
    EXPECT_EQ(af.af_module_id, kUntouched);
    // 291 is the word written; 35 (0x23) is the slot's low byte alone.
    EXPECT_EQ(captured_texts(), (Lines{
                                    "zandrel_format_afdata:643 calib_ptr->infinity_pos1 = 291, AF[AF_offset] = 35\n",
                                    "zandrel_format_afdata:644 calib_ptr->infinity_pos2 = 514, AF[AF_offset+4] = 2\n",
                                }));
    expect_unit_wb();
}

// 0x12345 loses its bit 16 and becomes 0x2345 = 9029, while the log's second number is the low
// byte 0x45 = 69. 0xFFFFFFFF gives 65535 and 255, so the word is cut off, not clamped or
// sign-extended.
TEST_F(Formatting, SlotKeepsOnlyItsLowHalf)
{
    eeprom.id(0x43).le32(EEPROM_AF_OFFSET + 4, 0x12345).le32(EEPROM_AF_OFFSET, 0xFFFFFFFF);
    run();
    EXPECT_EQ(af.infinity_pos1, 0xFFFF);
    EXPECT_EQ(af.infinity_pos2, 0x2345);
    EXPECT_EQ(captured_texts(), (Lines{
                                    "zandrel_format_afdata:643 calib_ptr->infinity_pos1 = 65535, AF[AF_offset] = 255\n",
                                    "zandrel_format_afdata:644 calib_ptr->infinity_pos2 = 9029, AF[AF_offset+4] = 69\n",
                                }));
}

TEST_F(Formatting, UnsupportedModuleGetsWhiteBalanceOnly)
{
    eeprom.id(0x00);
    // Id 0x00 matches no maker byte, so identification falls back to the host's name. It must
    // equal neither actuator string, or the module would count as supported.
    ovrada_host_set_actuator_name("none");
    run();
    const uint16_t* words = &af.af_module_id;
    for (int w = 0; w < 9; ++w)
        EXPECT_EQ(words[w], kUntouched) << "word " << w;
    EXPECT_TRUE(captured_texts().empty());
    expect_unit_wb();
    expect_all(golden.golden_wb1, 1.0f, "golden_wb1");
}

TEST_F(Formatting, NullAutofocusRecordCostsOneLine)
{
    // Each supported module has its own formatter and so its own message. The unsupported one
    // reaches neither formatter, hence no line although the pointer is null.
    static const struct {
        const char* name;
        uint8_t id;
        Lines lines;
    } kCases[] = {
        {"qorin", 0x4F, {"zandrel_format_qorin_afdata:660 Null Pointer af_tune_ptr\n"}},
        {"velta", 0x43, {"zandrel_format_afdata:632 Null Pointer af_tune_ptr\n"}},
        {"unsupported", 0x01, {}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        eeprom.id(c.id);
        ctx.af_tune_ptr = nullptr;
        fill_golden(kUntouchedGolden);
        run();
        EXPECT_EQ(captured_texts(), c.lines);
        expect_unit_wb();
        expect_all(golden.golden_wb1, 1.0f, "golden_wb1");
    }
}

// The second stored value (648) belongs in golden_wb3, the third (652) in
// golden_wb2.
TEST_F(Formatting, GoldenArraysAreCrossed)
{
    eeprom.id(0x4F);
    run();
    expect_all(golden.golden_wb1, 1.0f, "golden_wb1 from 644");
    // 273 and 4095 are both exact in single precision, so one rounded division yields the same
    // float as 1/15 and exact equality holds.
    expect_all(golden.golden_wb2, 1.0f / 15.0f, "golden_wb2 from 652 (273 / 4095)");
    expect_all(golden.golden_wb3, 0.2f, "golden_wb3 from 648 (819 / 4095)");
}

TEST_F(Formatting, GoldenArraysNeedEepromSourceAndThreeValidValues)
{
    // A golden word of 0 or 0xFFFFFFFF counts as invalid, and one such word holds back all three
    // arrays. 0xFFFFFFFE, one below the limit, is still converted.
    static const struct {
        const char* name;
        uint8_t crc_flags;
        uint32_t wb1, wb2, wb3;
        bool written;
    } kCases[] = {
        {"golden bit clear", kAllSections & ~CRC_GOLDENMODULEDATA_MASK, 4095, 819, 273, false},
        {"only the golden bit", CRC_GOLDENMODULEDATA_MASK, 4095, 819, 273, true},
        {"first erased", kAllSections, 0, 819, 273, false},
        {"second unprogrammed", kAllSections, 4095, 0xFFFFFFFF, 273, false},
        {"third erased", kAllSections, 4095, 819, 0, false},
        {"just below unprogrammed", kAllSections, 0xFFFFFFFE, 819, 273, true},
    };
    eeprom.id(0x4F);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        ctx.crc_flags = c.crc_flags;
        eeprom.golden_wb(c.wb1, c.wb2, c.wb3);
        fill_golden(kUntouchedGolden);
        run();
        if (c.written) {
            expect_all(golden.golden_wb1, reference::fixed_to_float(c.wb1), "golden_wb1");
        } else {
            expect_all(golden.golden_wb1, kUntouchedGolden, "golden_wb1");
            expect_all(golden.golden_wb2, kUntouchedGolden, "golden_wb2");
            expect_all(golden.golden_wb3, kUntouchedGolden, "golden_wb3");
        }
        EXPECT_TRUE(captured_texts().empty());
        // The unit ratios are expected in every case, even with only the golden bit set, so their
        // conversion depends neither on the white balance bit nor on the golden words.
        expect_unit_wb();
    }
}

TEST_F(Formatting, FixedPointConversion)
{
    // Unlike golden words, 0 and all ones are converted here. All ones becomes 2^32 as a float;
    // 2^32 / 4095 is about 1048832.06252, just above the midpoint of two floats 0.125 apart, so it
    // rounds up to .125. Likewise 2^24 / 4095 is about 4097.0002442, just past the midpoint to the
    // next float.
    static const struct {
        const char* name;
        uint32_t stored;
        float expected;
    } kCases[] = {
        {"one", 4095, 1.0f},
        {"two", 8190, 2.0f},
        {"zero", 0, 0.0f},
        {"a fifth", 819, 0.2f},
        {"all ones", 0xFFFFFFFF, 1048832.125f}, // 2^32 / 4095 in single precision
        {"2^24 + 1 rounds to 2^24 first", 0x01000001, 4097.00048828125f},
    };
    eeprom.id(0x4F);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        eeprom.unit_wb(c.stored, c.stored, c.stored);
        run();
        expect_all(ctx.wb_ratio1, c.expected, "wb_ratio1");
        expect_all(ctx.wb_ratio2, c.expected, "wb_ratio2");
        EXPECT_EQ(ctx.wb_ratio3, c.expected);
    }
}

// The second run starts from records that the first one filled, so a conversion that read its own
// output would show up. Comparing whole records also covers fields no other check names.
TEST_F(Formatting, RepeatedCallsLeaveTheSameRecords)
{
    eeprom.id(0x43);
    run();
    const af_tune_record af_first = af;
    const calib_context ctx_first = ctx;
    run();
    EXPECT_EQ(0, memcmp(&af_first, &af, sizeof af));
    EXPECT_EQ(0, memcmp(&ctx_first, &ctx, sizeof ctx));
}

TEST_F(Formatting, NullGoldenRecordSkipsOnlyTheGoldenArrays)
{
    eeprom.id(0x4F);
    ctx.wb_golden_ptr = nullptr;
    run();
    EXPECT_EQ(captured_texts(), Lines{"zandrel_format_calibration_data:712 Null Pointer wb_golden_ptr\n"});
    expect_unit_wb();
    EXPECT_EQ(af.infinity_pos1, 0x0101);
    // Golden data not in the EEPROM: the record is not needed, nothing said.
    ctx.crc_flags = 0;
    // With the golden bit clear the null pointer is not even reported, so the flag decides before
    // the pointer is looked at.
    run();
    EXPECT_TRUE(captured_texts().empty());
}

TEST_F(Formatting, NullImageWritesNothing)
{
    ctx.eeprom_buf = nullptr;
    const calib_context before = ctx;
    run();
    EXPECT_EQ(captured_texts(), Lines{"zandrel_format_calibration_data:700 Null Pointer eeprom_buf\n"});
    EXPECT_EQ(0, memcmp(&before, &ctx, sizeof ctx));
    EXPECT_EQ(af.infinity_pos1, kUntouched);
    expect_all(golden.golden_wb1, kUntouchedGolden, "golden_wb1");
    // A count of zero shows that the call ended before identification could turn to the host for
    // an actuator name.
    EXPECT_EQ(ovrada_host_actuator_name_calls(), 0u);
}

TEST(AutofocusHook, LogsTheKindAndWritesNothing)
{
    static const struct {
        const char* name;
        uint8_t id;
        Lines lines;
    } kCases[] = {
        {"qorin", 0x45,
         {"zandrel_autofocus_calibration:740 MODULE_QORIN\n",
          "zandrel_autofocus_calibration:741 QV Algorithm has to do the calibration\n"}},
        {"velta", 0x43,
         {"zandrel_autofocus_calibration:743 MODULE_VELTA\n",
          "zandrel_autofocus_calibration:744 QV Algorithm has to do the calibration\n"}},
        {"unsupported", 0x99, {}},
    };
    // This test does not use the fixture, so it sets the host's answer itself. A null name matches
    // neither actuator, which leaves id 0x99 unsupported.
    ovrada_host_set_actuator_name(nullptr);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EepromImage eeprom;
        eeprom.id(c.id);
        Guarded<calib_context> ctx;
        ctx->eeprom_buf = eeprom.data();
        // The snapshot follows the store to eeprom_buf, so that the test's own write is not taken
        // for a change made by the hook.
        ctx.snapshot();
        const std::vector<uint8_t> image_before = eeprom.bytes();
        clear_captured_log();
        zandrel_autofocus_calibration(ctx.get());
        EXPECT_EQ(captured_texts(), c.lines);
        EXPECT_TRUE(ctx.changed_outside({}).empty());
        EXPECT_EQ(eeprom.bytes(), image_before);
    }
    calib_context no_image{};
    clear_captured_log();
    zandrel_autofocus_calibration(&no_image);
    EXPECT_EQ(captured_texts(), Lines{"zandrel_autofocus_calibration:738 Null Pointer eeprom_buf\n"});
}

} // namespace
