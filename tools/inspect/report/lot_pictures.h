// The pictures of a lot:
//
//   lot-histogram-<figure>   one per figure the limits bound (every key
//                            figure when none is bound): its spread across
//                            the units, limits drawn, failing units in red
//   lot-wb-scatter           wb1 against wb3, each unit/golden, by maker
//   lot-ratio-spread         per node of the 13 x 10 mode mesh, how far the
//                            golden/unit ratio spreads across the units
//                            (largest minus smallest)
#ifndef ZANDREL_INSPECT_REPORT_LOT_PICTURES_H
#define ZANDREL_INSPECT_REPORT_LOT_PICTURES_H

#include <string>
#include <vector>

#include "report/lot_table.h"
#include "report/unit_pictures.h"
#include "unit/unit_result.h"

namespace zandrel_inspect {

std::vector<UnitDrawing> lot_drawings(const LotView& lot);

// Per channel and node, the largest minus the smallest finite ratio of the
// units; nan where no unit has a finite ratio.
ModePlanes ratio_spread(const std::vector<const UnitReport*>& units);

} // namespace zandrel_inspect

#endif
