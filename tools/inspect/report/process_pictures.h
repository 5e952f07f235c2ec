// SPDX-License-Identifier: Apache-2.0
// The pictures of the process view:
//
//   process-run-<maker>-<figure>   run chart in production order: the
//                                  units, median, control limits median
//                                  +- 3 robust sigma (dashed), the limits in
//                                  force (red dashed, when near the data),
//                                  units beyond the control limits as dots,
//                                  a change found by the drift rules as a
//                                  vertical line; for the key figures and
//                                  every figure with a change
//   process-yield-<n>              yield by the n-th grouping (maker first,
//                                  then each manifest column)
//   process-compare-<n>            overlaid histograms (share of units per
//                                  bin) of each figure that moved: the lot
//                                  against the reference, a group against
//                                  the rest, in the order of the comparisons
// Run charts and yield need ten units (of the maker, of the lot): fewer
// show no process. Manifest labels reach the pictures only as text, never
// in a file name.
#ifndef ZANDREL_INSPECT_REPORT_PROCESS_PICTURES_H
#define ZANDREL_INSPECT_REPORT_PROCESS_PICTURES_H

#include <string>
#include <vector>

#include "process/comparison.h"
#include "process/process_lot.h"
#include "process/run_chart.h"
#include "process/yield.h"
#include "report/unit_pictures.h"

namespace zandrel_inspect {

struct ProcessPictureInput {
    const ProcessLot* lot = nullptr;
    const ProcessLot* reference = nullptr; // null without --reference
    std::string order;                     // "input", "mtime" or the manifest column
    const std::vector<RunChart>* charts = nullptr;
    const std::vector<YieldRow>* yields = nullptr;
    const std::vector<Comparison>* comparisons = nullptr; // moved ones are drawn
};

// Figures charted whatever the drift rules find.
extern const char* const kRunChartFigures[4];

std::vector<UnitDrawing> process_drawings(const ProcessPictureInput& input);

} // namespace zandrel_inspect

#endif
