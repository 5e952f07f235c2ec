// SPDX-License-Identifier: Apache-2.0
// The lot outliers as the first section of the report's index page: the
// units ranked farthest out first, each with its outlying figures, how many
// MADs from the median of its maker's units they lie, and a link to the
// unit's page. A block of its own, placed by the index page.
#ifndef ZANDREL_INSPECT_REPORT_HTML_OUTLIERS_H
#define ZANDREL_INSPECT_REPORT_HTML_OUTLIERS_H

#include <string>

#include "report/lot_table.h"
#include "report/summary.h"

namespace zandrel_inspect {

// The units the section lists; the others are counted (the --outliers CSV
// has them all).
constexpr size_t kReportOutlierUnits = 100;

// <section id="outliers">: a heading, the rule, and a table with one row
// per unit (data-rank, data-v of the farthest figure in MADs).
std::string outliers_section(const LotView& lot, const LotSummary& summary);

} // namespace zandrel_inspect

#endif
