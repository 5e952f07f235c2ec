// SPDX-License-Identifier: Apache-2.0
// One camera start run by the test itself, through the host model and the
// linked plug-in, with the records the tool's host model fills (every host
// byte 0xA5), so that its results can be compared with what the tool
// reports from the plug-in it loads.
#ifndef ZANDREL_TESTS_DIRECT_START_H
#define ZANDREL_TESTS_DIRECT_START_H

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "zandrel_eeprom.h"

struct DirectStart {
    // The records as the start left them (the context's pointers cleared).
    std::unique_ptr<calib_context> ctx;
    std::unique_ptr<af_tune_record> af;
    std::unique_ptr<wb_golden_record> golden;
    std::vector<uint8_t> record_before;
    std::vector<uint8_t> record_after;
    const char* actuator = nullptr; // what slot 8 stored
    std::vector<std::string> log;   // texts, in order
    // The golden/unit ratio at the mode mesh, from the plug-in's own
    // working tables, by channel.
    std::array<std::array<float, ROLLOFF_MODE_MESH_ENTRIES>, ROLLOFF_PLANE_COUNT> ratio;

    float rolloff_after(int table, int plane, int entry) const;
    float golden_after(int plane, int entry) const;
};

// Slots 0 and 1, then 3, 4 and 5 for the items offered, then 8.
DirectStart run_direct_start(const std::vector<uint8_t>& image, const std::vector<uint8_t>& record, uint8_t crc_flags,
                             const std::optional<std::string>& actuator, int32_t width, int32_t height);

#endif
