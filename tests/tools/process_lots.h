// SPDX-License-Identifier: Apache-2.0
// Lots of plain figures with a known truth, for the process statistics:
// stable, a step in the level, a spread that doubles, a second station off
// by a fraction. Normal noise from a fixed seed (mt19937_64 and
// Box-Muller), so that every run and every machine sees the same lot.
#ifndef ZANDREL_TESTS_TOOLS_PROCESS_LOTS_H
#define ZANDREL_TESTS_TOOLS_PROCESS_LOTS_H

#include <cstdint>

#include "process/process_lot.h"

namespace zandrel_test {

struct TruthLot {
    size_t units = 2000;
    uint64_t seed = 1;
    size_t step_at = 0;        // 0: no step; else wb_ratio1 moves by step_sigmas from this unit (0-based)
    double step_sigmas = 0;
    size_t spread_from = 0;    // 0: no change; else the noise of every figure is spread_factor times from this unit
    double spread_factor = 1;
    double station_offset = 0; // units on station "B" (every other unit) have wb_ratio1 this fraction higher
};

// Figures wb_ratio1 (0.58, sigma 0.01), wb_ratio3 (0.63, sigma 0.01),
// unit_falloff_ch0 (2.5, sigma 0.05); every third unit MODULE_VELTA (its
// levels 2 % higher), the others MODULE_QORIN; a grouping column "station"
// (A, B alternating); order key = unit number; verdict pass.
zandrel_inspect::ProcessLot make_truth_lot(const TruthLot& truth);

constexpr double kWbSigma = 0.01;

} // namespace zandrel_test

#endif
