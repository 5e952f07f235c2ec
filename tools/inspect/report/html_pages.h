// The pages of the lot report as text, from the lot view alone: the index
// with its table, counts, filter buttons, inline script and plots, and a
// unit's page. html_report.h writes them and draws their pictures.
#ifndef ZANDREL_INSPECT_REPORT_HTML_PAGES_H
#define ZANDREL_INSPECT_REPORT_HTML_PAGES_H

#include <string>
#include <vector>

#include "report/lot_table.h"

namespace zandrel_inspect {

constexpr size_t kUnitsPerFolder = 100;
constexpr size_t kAllPagesLimit = 1000;

// "pass", "fail", "error": the class and data-verdict of the unit's row.
const char* verdict_name(const UnitView& unit);

// Every unit of a lot of at most kAllPagesLimit units has a page; in a
// bigger lot only the units that do not pass.
bool has_unit_page(const LotView& lot, const UnitView& unit);

// The page of unit `index` relative to the report's folder, e.g.
// "units/000/qorin.bin.html" (not URL-encoded).
std::string unit_page_path(const UnitView& unit, size_t index);

// `lot_svgs` are inline SVG documents (inline_svg()), shown in order.
std::string index_page(const LotView& lot, const std::vector<std::string>& lot_svgs, const std::string& title);

struct PagePicture {
    std::string src; // relative to the page, not URL-encoded
    int width;
    int height;
    std::string alt;
};

std::string unit_page(const LotView& lot, const UnitView& unit, const std::vector<PagePicture>& pictures);

} // namespace zandrel_inspect

#endif
