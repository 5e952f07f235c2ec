// SPDX-License-Identifier: Apache-2.0
// The lot report a tuning engineer opens in a browser (--html DIR): one
// folder that works offline, with no network request and no script but a
// small inline one.
//
//   DIR/index.html                 verdict counts; the units that do not
//                                  pass; the lot's pictures (inline SVG; the
//                                  scatter of every unit PNG in DIR/lot/);
//                                  a table of the units that sorts by any
//                                  column and filters by verdict and text,
//                                  each <tr> of class and data-verdict
//                                  "pass", "fail" or "error" (html_pages.h)
//   DIR/units/NNN/<unit>.html      a unit's figures, failing figures,
//                                  warnings, log lines and pictures: the
//                                  heatmaps as tables (html_heatmap.h), the
//                                  profile as inline SVG; about 100 kB
//   DIR/process.html               the process view (html_process.h)
//
// NNN is the unit's position in the run divided by kUnitsPerFolder, so no
// folder holds more than a few hundred entries however big the lot. Which
// units have a page: gets_unit_page() (html_pages.h).
//
// The pages are made unit by unit as the lot runs (unit_page_files(), on
// the worker that ran the unit) and the index at the end from the lot's
// compact view (index_pictures(), write_index_page()), so the report of
// 10^5 units takes no more memory than the index's rows.
#ifndef ZANDREL_INSPECT_REPORT_HTML_REPORT_H
#define ZANDREL_INSPECT_REPORT_HTML_REPORT_H

#include <string>
#include <vector>

#include "report/lot_pictures.h"
#include "report/lot_table.h"
#include "report/unit_pictures.h"
#include "unit/unit_result.h"

namespace zandrel_inspect {

// A file of the report, its path relative to the report's folder, or the
// reason it could not be made.
struct ReportFile {
    std::string path;
    std::string bytes;
    std::string error;
};

// The unit's page (unit.page), its pictures in it; `report` is null for a
// unit that could not be read.
std::vector<ReportFile> unit_page_files(const LotView& lot, const UnitView& unit, const UnitReport* report,
                                        const ViewSettings& views);

// The lot's pictures for the index: those that are files are returned,
// and every picture's element for the page is added to `shown`.
// `spread` is of the lot's passing units. A picture that cannot be drawn
// is a file "index.html" with the reason.
std::vector<ReportFile> index_pictures(const LotView& lot, const RatioSpread& spread, std::vector<std::string>& shown);

} // namespace zandrel_inspect

#endif
