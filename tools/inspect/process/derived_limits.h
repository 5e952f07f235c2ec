// SPDX-License-Identifier: Apache-2.0
// Limits derived from a pilot lot: per figure and maker the band
// median +- k robust sigma, never wider than the built-in limits.
//
// The limits file has one band per figure for every maker, so the band
// written is the widest of the makers' bands (their union), and each
// maker's own band is written beside it as a comment. Every limit is
// rounded outwards to six significant digits, which is also the number the
// file holds: the file read back gives exactly these limits.
#ifndef ZANDREL_INSPECT_PROCESS_DERIVED_LIMITS_H
#define ZANDREL_INSPECT_PROCESS_DERIVED_LIMITS_H

#include <string>
#include <vector>

#include "process/process_lot.h"
#include "unit/limits.h"

namespace zandrel_inspect {

// The fewest units of a maker whose band counts.
constexpr size_t kMinPilotUnits = 10;

struct DerivedLimits {
    Limits limits;    // the limits in force with the derived figures
    std::string toml; // the file
};

// For every figure limited in `in_force` (the limits the lot was judged
// by): the derived band, clipped to the built-in one (or, for a figure the
// built-in limits leave free, to the one in force); a figure without a
// maker of kMinPilotUnits units keeps its limit in force, a lifted one
// stays lifted. The other sections ([outliers], [required], [channels])
// come from `in_force`.
DerivedLimits derive_limits(const ProcessLot& lot, const Limits& built_in, const Limits& in_force, double k);

} // namespace zandrel_inspect

#endif
