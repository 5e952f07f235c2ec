// SPDX-License-Identifier: Apache-2.0
// Host-side records for tests: an EEPROM image builder, records surrounded
// by guard bytes (the host model's), and a fixture that resets the host
// stand-in.
#ifndef ZANDREL_TESTS_RECORDS_H
#define ZANDREL_TESTS_RECORDS_H

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "guarded_memory.h"
#include "log_capture.h"
#include "ovrada2_sensor_modules.h"
#include "zandrel_eeprom.h"

// An EEPROM image of exactly EEPROM_MIN_SIZE bytes, zero-filled.
class EepromImage {
public:
    EepromImage() : bytes_(EEPROM_MIN_SIZE, 0) {}
    EepromImage& id(uint8_t maker_id);
    EepromImage& le16(size_t offset, uint16_t value);
    EepromImage& le32(size_t offset, uint32_t value);
    // Three unit and three golden white-balance values.
    EepromImage& unit_wb(uint32_t v1, uint32_t v2, uint32_t v3);
    EepromImage& golden_wb(uint32_t v1, uint32_t v2, uint32_t v3);
    const uint8_t* data() const { return bytes_.data(); }
    std::vector<uint8_t>& bytes() { return bytes_; }
    const std::vector<uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

// A record of type T between guard bytes filled with the host's pattern:
// the host model's guarded memory.
template <typename T>
using Guarded = zandrel_host::GuardedRecord<T>;

// Resets the host stand-in (no actuator name configured, counters at 0) and
// the captured log before each test.
class HostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ovrada_host_set_actuator_name(nullptr);
        ovrada_host_reset_counters();
        clear_captured_log();
    }
};

#endif
