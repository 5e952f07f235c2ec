// One camera start run by the test itself, straight through the linked
// plug-in, with records filled as the tool fills them (every host byte
// 0xA5), so that its results can be compared with what the tool reports.
#ifndef ZANDREL_TESTS_DIRECT_START_H
#define ZANDREL_TESTS_DIRECT_START_H

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "zandrel_eeprom.h"

struct DirectStart {
    std::unique_ptr<calib_context> ctx;
    std::unique_ptr<af_tune_record> af;
    std::unique_ptr<wb_golden_record> golden;
    std::vector<uint8_t> record_before;
    std::vector<uint8_t> record_after;
    const char* actuator = nullptr; // what slot 8 stored
    std::vector<std::string> log;   // texts, in order
    // The golden/unit ratio at the mode mesh, each mesh rescaled with the
    // plug-in's own rescaler, by channel.
    std::array<std::array<float, ROLLOFF_MODE_MESH_ENTRIES>, ROLLOFF_PLANE_COUNT> ratio;

    float rolloff_after(int table, int plane, int entry) const;
    float golden_after(int plane, int entry) const;
};

// Slots 0 and 1, then 3, 4 and 5 for the items offered, then 8.
DirectStart run_direct_start(const std::vector<uint8_t>& image, const std::vector<uint8_t>& record, uint8_t crc_flags,
                             const std::optional<std::string>& actuator, int32_t width, int32_t height);

#endif
