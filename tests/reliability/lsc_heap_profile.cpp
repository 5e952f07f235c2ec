// SPDX-License-Identifier: Apache-2.0
// Runs the lens-shading calibration N times (N from the command line, 0 for
// the baseline run) through slot 5 of the operation table, on records in
// static storage, so that the only heap blocks that differ between N and 0
// are the plug-in's own. lsc_heap_check.cmake runs it under valgrind.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "zandrel_eeprom.h"

namespace {

alignas(4) uint8_t g_eeprom[EEPROM_MIN_SIZE];
alignas(4) uint8_t g_lsc[LSC_TUNE_MIN_SIZE];
calib_context g_ctx;

} // namespace

int main(int argc, char** argv)
{
    const long calibrations = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 0;
    // A flat unit mesh (4095, gain 1.0) and golden gains of 4095.
    for (int i = 0; i < EEPROM_LSC_PLANE_COUNT * EEPROM_LSC_MESH_NODES; ++i) {
        g_eeprom[EEPROM_LSC_PLANE0_OFFSET + 2 * i] = 0xFF;
        g_eeprom[EEPROM_LSC_PLANE0_OFFSET + 2 * i + 1] = 0x0F;
    }
    g_ctx.eeprom_buf = g_eeprom;
    g_ctx.lsc_tune_ptr = g_lsc;
    g_ctx.output_width = 4208;
    g_ctx.output_height = 3120;
    const eeprom_operation_table* table = zandrel_eeprom_open_lib();
    auto* golden = reinterpret_cast<rolloff_table*>(g_lsc + LSC_GOLDEN_TABLE_OFFSET);
    for (long n = 0; n < calibrations; ++n) {
        for (int p = 0; p < ROLLOFF_PLANE_COUNT; ++p)
            for (int k = 0; k < ROLLOFF_PLANE_ENTRIES; ++k)
                golden->plane[p][k] = 4095.0f;
        table->lensshading_calibration(&g_ctx);
    }
    // The calibration's result, so that nothing above is optimised away.
    const auto* first = reinterpret_cast<const rolloff_table*>(g_lsc + LSC_ROLLOFF_TABLE_OFFSET(0));
    std::printf("%ld calibrations, rolloff table 0 entry 0: %g\n", calibrations,
                static_cast<double>(first->plane[0][0]));
    return 0;
}
