// SPDX-License-Identifier: Apache-2.0
// Lens-shading inputs shared by the benchmarks: a smooth gain plane as a
// lens gives one, and a tuning record plus EEPROM image that carry such
// planes. The operation works in place (every call divides the golden
// table again), so a benchmark restores the record before each call.
#ifndef ZANDREL_BENCH_LSC_INPUTS_H
#define ZANDREL_BENCH_LSC_INPUTS_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "zandrel_eeprom.h"

namespace zandrel_bench {

// Centre 1.0, corners 1 + 2 strength: 17 x 13 nodes, row by row.
inline std::vector<float> shading_plane(float strength)
{
    std::vector<float> plane(ROLLOFF_PLANE_ENTRIES);
    for (int r = 0; r < ROLLOFF_FULL_MESH_ROWS; ++r)
        for (int c = 0; c < ROLLOFF_FULL_MESH_COLUMNS; ++c) {
            const float dx = static_cast<float>(c - 8) / 8.0f;
            const float dy = static_cast<float>(r - 6) / 6.0f;
            plane[r * ROLLOFF_FULL_MESH_COLUMNS + c] = 1.0f + strength * (dx * dx + dy * dy);
        }
    return plane;
}

// A golden table in the 4095 scale, a unit mesh in the EEPROM and twelve
// rolloff tables of gains a little above 1.
struct LensShadingInputs {
    std::vector<uint32_t> pristine = std::vector<uint32_t>(LSC_TUNE_MIN_SIZE / 4, 0x3F800000u); // 1.0f
    std::vector<uint32_t> record = pristine;
    std::vector<uint8_t> eeprom = std::vector<uint8_t>(EEPROM_MIN_SIZE, 0);

    LensShadingInputs()
    {
        uint8_t* bytes = reinterpret_cast<uint8_t*>(pristine.data());
        rolloff_table* golden = reinterpret_cast<rolloff_table*>(bytes + LSC_GOLDEN_TABLE_OFFSET);
        const std::vector<float> golden_plane = shading_plane(1.2f);
        const std::vector<float> unit_plane = shading_plane(1.3f);
        for (int c = 0; c < ROLLOFF_PLANE_COUNT; ++c)
            for (int i = 0; i < ROLLOFF_PLANE_ENTRIES; ++i) {
                golden->plane[c][i] = 4095.0f * golden_plane[i];
                const uint16_t unit = static_cast<uint16_t>(4095.0f * unit_plane[i]);
                const size_t at = EEPROM_LSC_PLANE0_OFFSET + EEPROM_LSC_PLANE_BYTES * c + 2 * i;
                eeprom[at] = static_cast<uint8_t>(unit);
                eeprom[at + 1] = static_cast<uint8_t>(unit >> 8);
            }
        for (int n = 0; n < LSC_ROLLOFF_TABLE_COUNT; ++n) {
            rolloff_table* t = reinterpret_cast<rolloff_table*>(bytes + LSC_ROLLOFF_TABLE_OFFSET(n));
            for (int c = 0; c < ROLLOFF_PLANE_COUNT; ++c)
                for (int k = 0; k < ROLLOFF_MODE_MESH_ENTRIES; ++k)
                    t->plane[c][k] = 1.0f + 0.002f * static_cast<float>(k + 7 * n + 3 * c);
        }
        record = pristine;
    }

    void restore() { std::memcpy(record.data(), pristine.data(), LSC_TUNE_MIN_SIZE); }

    uint8_t* record_bytes() { return reinterpret_cast<uint8_t*>(record.data()); }
    const uint8_t* pristine_bytes() const { return reinterpret_cast<const uint8_t*>(pristine.data()); }
};

} // namespace zandrel_bench

#endif
