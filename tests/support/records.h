// Host-side records for tests: an EEPROM image builder, records surrounded
// by guard bytes, and a fixture that resets the host stand-in.
#ifndef ZANDREL_TESTS_RECORDS_H
#define ZANDREL_TESTS_RECORDS_H

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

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

private:
    std::vector<uint8_t> bytes_;
};

// A record of type T placed between guard bytes, the whole block filled
// with a pattern. After the test has filled what the host fills, snapshot()
// takes the reference; changed_outside(allowed) then lists every byte, guards
// included, that differs from the reference outside the allowed
// [offset, offset + size) ranges of T (offsets are from the record's start,
// negative in the front guard).
template <typename T>
class Guarded {
public:
    static constexpr size_t kGuard = 64;
    static constexpr uint8_t kPattern = 0xA5;

    Guarded() : storage_(sizeof(T) + 2 * kGuard + alignof(T), kPattern), reference_(storage_) {}
    T* get() { return reinterpret_cast<T*>(base(storage_)); }
    T* operator->() { return get(); }
    uint8_t* bytes() { return base(storage_); }
    void snapshot() { reference_ = storage_; }

    std::vector<long> changed_outside(const std::vector<std::pair<size_t, size_t>>& allowed)
    {
        std::vector<long> changed;
        const uint8_t* now = base(storage_);
        const uint8_t* before = base(reference_);
        for (long i = -static_cast<long>(kGuard); i < static_cast<long>(sizeof(T) + kGuard); ++i) {
            bool inside = false;
            for (const auto& range : allowed)
                inside = inside || (i >= static_cast<long>(range.first) &&
                                    i < static_cast<long>(range.first + range.second));
            if (!inside && now[i] != before[i])
                changed.push_back(i);
        }
        return changed;
    }

private:
    // The same offset into both copies, aligned for T in storage_.
    uint8_t* base(std::vector<uint8_t>& bytes)
    {
        uintptr_t start = reinterpret_cast<uintptr_t>(storage_.data()) + kGuard;
        size_t offset = kGuard + (alignof(T) - start % alignof(T)) % alignof(T);
        return bytes.data() + offset;
    }
    std::vector<uint8_t> storage_;
    std::vector<uint8_t> reference_;
};

#define FIELD_RANGE(type, field) std::make_pair(offsetof(type, field), sizeof(((type*)nullptr)->field))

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
