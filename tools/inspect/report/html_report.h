// The lot report a tuning engineer opens in a browser (--html DIR): one
// folder that works offline, with no network request and no script but a
// small inline one.
//
//   DIR/index.html                 verdict counts; a table of the units that
//                                  sorts by any column and filters by
//                                  verdict and text, each <tr> of class and
//                                  data-verdict "pass", "fail" or "error";
//                                  the lot's pictures as inline SVG
//   DIR/units/NNN/<unit>.html      a unit's figures, failing figures,
//                                  warnings, log lines and pictures
//   DIR/units/NNN/<unit>/*.png     its pictures (views.h)
//
// NNN is the unit's position in the run divided by kUnitsPerFolder, so no
// folder holds more than a few hundred entries however big the lot. Lots
// of more than kAllPagesLimit units get pages only for the units that do
// not pass; the others are rows of the table (html_pages.h).
#ifndef ZANDREL_INSPECT_REPORT_HTML_REPORT_H
#define ZANDREL_INSPECT_REPORT_HTML_REPORT_H

#include <string>
#include <vector>

#include "files/output_set.h"
#include "report/lot_table.h"
#include "report/unit_pictures.h"
#include "unit/unit_result.h"

namespace zandrel_inspect {

struct HtmlReportSettings {
    std::string dir;
    std::string title; // of the index page, e.g. the run's settings
    ViewSettings views;
    unsigned jobs = 1; // threads drawing the pictures
};

// Writes the report's files into `outputs`. On failure returns false with
// the path of the file that failed and the reason.
bool write_html_report(const LotView& lot, const HtmlReportSettings& settings, OutputSet& outputs,
                       std::string& failed_path, std::string& error);

} // namespace zandrel_inspect

#endif
