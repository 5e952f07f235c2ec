// SPDX-License-Identifier: Apache-2.0
// The pictures of a lot:
//
//   lot-histogram-<figure>   one per figure the limits bound (every key
//                            figure when none is bound): its spread across
//                            the units, limits drawn, failing units in red
//   lot-wb-scatter           wb1 against wb3, each unit/golden, by maker
//   lot-ratio-spread         per node of the 13 x 10 mode mesh, how far the
//                            golden/unit ratio spreads across the passing
//                            units (largest minus smallest): a failing unit
//                            is far off by its nature and would hide the
//                            lot's own spread
#ifndef ZANDREL_INSPECT_REPORT_LOT_PICTURES_H
#define ZANDREL_INSPECT_REPORT_LOT_PICTURES_H

#include <string>
#include <vector>

#include "report/lot_table.h"
#include "report/unit_pictures.h"
#include "unit/unit_result.h"

namespace zandrel_inspect {

// Per channel and node, the smallest and largest finite ratio of the units
// added, one unit at a time, so that the lot keeps no unit's tables.
class RatioSpread {
public:
    RatioSpread();
    void add(const ModePlanes& ratio);
    size_t units() const { return units_; }
    // Largest minus smallest; nan where no unit had a finite ratio.
    ModePlanes spread() const;

private:
    ModePlanes low_, high_;
    size_t units_ = 0;
};

// `spread` is of the lot's passing units.
std::vector<UnitDrawing> lot_drawings(const LotView& lot, const RatioSpread& spread);

} // namespace zandrel_inspect

#endif
