// SPDX-License-Identifier: Apache-2.0
// Module identification and the actuator-name operation.
#include <string>

#include "records.h"

namespace {

using ModuleInfo = HostTest;

// Each of the five deciding ids is checked against a host configured for VELTA, so the three QORIN
// rows would fail if the name took part. The zero call count at the end covers all rows together.
TEST_F(ModuleInfo, KnownIdsDecideWithoutAskingTheHost)
{
    static const struct {
        const char* name;
        uint8_t id;
        module_kind kind;
    } kCases[] = {
        {"O", 0x4F, MODULE_QORIN}, {"D", 0x44, MODULE_QORIN}, {"E", 0x45, MODULE_QORIN},
        {"C", 0x43, MODULE_VELTA}, {"S", 0x53, MODULE_VELTA},
    };
    ovrada_host_set_actuator_name("wv560"); // would say VELTA if it were asked
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(zandrel_check_module_info(c.id), c.kind);
    }
    EXPECT_EQ(ovrada_host_actuator_name_calls(), 0u);
}

// An id outside the five makes the plug-in ask the host exactly once and compare the whole string,
// case included. The table covers near misses such as "wv56" and "ak7345 " as well as an empty and
// a null name.
TEST_F(ModuleInfo, OtherIdsFollowTheConfiguredActuatorName)
{
    static const struct {
        const char* name;
        uint8_t id;
        const char* actuator;
        module_kind kind;
    } kCases[] = {
        {"F, qorin actuator", 0x46, "ak7345", MODULE_QORIN},
        {"B, velta actuator", 0x42, "wv560", MODULE_VELTA},
        {"lower-case c is not C", 0x63, "wv560", MODULE_VELTA},
        {"zero id, qorin", 0x00, "ak7345", MODULE_QORIN},
        {"all-ones id, velta", 0xFF, "wv560", MODULE_VELTA},
        {"upper case", 0x00, "AK7345", MODULE_NOT_SUPPORTED},
        {"trailing blank", 0x00, "ak7345 ", MODULE_NOT_SUPPORTED},
        {"prefix", 0x00, "wv56", MODULE_NOT_SUPPORTED},
        {"empty", 0x00, "", MODULE_NOT_SUPPORTED},
        {"host returns null", 0x12, nullptr, MODULE_NOT_SUPPORTED},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // Resetting for each row makes the expected count of 1 apply to that row alone and not to
        // a running total.
        ovrada_host_reset_counters();
        ovrada_host_set_actuator_name(c.actuator);
        EXPECT_EQ(zandrel_check_module_info(c.id), c.kind);
        EXPECT_EQ(ovrada_host_actuator_name_calls(), 1u);
    }
    // Identification logs nothing, not even for the rows that end as unsupported.
    EXPECT_TRUE(captured_log().empty());
}

// Each id is paired with the other maker's configured name, so a wrong order of precedence shows
// in both directions.
TEST_F(ModuleInfo, IdWinsOverActuatorName)
{
    ovrada_host_set_actuator_name("ak7345");
    EXPECT_EQ(zandrel_check_module_info(0x53), MODULE_VELTA);
    ovrada_host_set_actuator_name("wv560");
    EXPECT_EQ(zandrel_check_module_info(0x4F), MODULE_QORIN);
    EXPECT_EQ(ovrada_host_actuator_name_calls(), 0u);
}

TEST_F(ModuleInfo, ActuatorNameIsTheLibrarysStringForEachKind)
{
    static const struct {
        const char* name;
        uint8_t id;
        const char* configured;
        // Holding the variable's address delays the read to the loop body, which compares with the
        // pointer the variable holds then. A null here means that null itself is the expected
        // answer.
        const char* const* expected; // address of the variable whose value is stored
    } kCases[] = {
        {"qorin by id", 0x4F, nullptr, &QORIN_ACTUATOR},
        {"velta by id", 0x43, nullptr, &VELTA_ACTUATOR},
        {"velta by name", 0x12, "wv560", &VELTA_ACTUATOR},
        {"qorin by name", 0x12, "ak7345", &QORIN_ACTUATOR},
        {"unsupported", 0x12, "xx", nullptr},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // The host's copy of the name lives elsewhere: the answer must be
        // the library's own string, not this one.
        std::string host_copy = c.configured ? c.configured : "";
        ovrada_host_set_actuator_name(c.configured ? host_copy.c_str() : nullptr);
        EepromImage eeprom;
        eeprom.id(c.id);
        calib_context ctx{};
        ctx.eeprom_buf = eeprom.data();
        // The marker is non-null and is never dereferenced. It shows that the unsupported row
        // really stores null and does not leave the destination as it was.
        const char* stored = reinterpret_cast<const char*>(0x1);
        const char* returned = zandrel_get_actuator_name(&ctx, &stored);
        const char* expected = c.expected ? *c.expected : nullptr;
        EXPECT_EQ(stored, expected);
        EXPECT_EQ(returned, expected);
        // Without a configured name the host was given null, so there is no host copy to tell
        // apart from the answer.
        if (c.configured) {
            EXPECT_NE(stored, host_copy.c_str());
        }
    }
    EXPECT_STREQ(QORIN_ACTUATOR, "ak7345");
    EXPECT_STREQ(VELTA_ACTUATOR, "wv560");
    EXPECT_TRUE(captured_log().empty());
}

// The host may re-point the variables; every use reads the current value.
TEST_F(ModuleInfo, RepointedQorinActuatorIsReadAfresh)
{
    static const char kOther[] = "ak9999";
    // The variable is shared by the whole program, so the old pointer must be put back at the end
    // or later tests would compare against the wrong name.
    const char* saved = QORIN_ACTUATOR;
    QORIN_ACTUATOR = kOther;
    ovrada_host_set_actuator_name("ak9999");
    EXPECT_EQ(zandrel_check_module_info(0x12), MODULE_QORIN);
    // The former name no longer matches, which shows that the variable's current value is compared
    // and not a built-in "ak7345".
    ovrada_host_set_actuator_name("ak7345");
    EXPECT_EQ(zandrel_check_module_info(0x12), MODULE_NOT_SUPPORTED);

    EepromImage eeprom;
    eeprom.id(0x4F);
    calib_context ctx{};
    ctx.eeprom_buf = eeprom.data();
    const char* stored = nullptr;
    zandrel_get_actuator_name(&ctx, &stored);
    EXPECT_EQ(stored, kOther);

    // Re-pointed to null: compared with nothing, never read through.
    QORIN_ACTUATOR = nullptr;
    // The host is still set to "ak7345" here. The null QORIN name matches nothing, VELTA's name
    // differs, and the result is unsupported.
    EXPECT_EQ(zandrel_check_module_info(0x12), MODULE_NOT_SUPPORTED);
    QORIN_ACTUATOR = saved;
}

// Three incomplete calls are covered: no image, no destination and no context. Where a destination
// is given it ends up null, so a caller never keeps a stale pointer.
TEST_F(ModuleInfo, ActuatorNameWithoutImageOrDestination)
{
    calib_context ctx{};
    const char* stored = reinterpret_cast<const char*>(0x1);
    EXPECT_EQ(zandrel_get_actuator_name(&ctx, &stored), nullptr);
    EXPECT_EQ(stored, nullptr);
    // The missing image is reported in a single line, and without an id to examine the host is not
    // asked either.
    EXPECT_EQ(captured_texts(), std::vector<std::string>{"zandrel_get_actuator_name:760 Null Pointer eeprom_buf\n"});
    EXPECT_EQ(ovrada_host_actuator_name_calls(), 0u);

    EepromImage eeprom;
    eeprom.id(0x43);
    ctx.eeprom_buf = eeprom.data();
    // A null destination only skips the store; the name is still the return value.
    EXPECT_EQ(zandrel_get_actuator_name(&ctx, nullptr), VELTA_ACTUATOR);

    stored = reinterpret_cast<const char*>(0x1);
    EXPECT_EQ(zandrel_get_actuator_name(nullptr, &stored), nullptr);
    EXPECT_EQ(stored, nullptr);
}

} // namespace
