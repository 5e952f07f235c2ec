// SPDX-License-Identifier: Apache-2.0
// The pages of the lot report as text: the index with its counts, problems,
// the lot's pictures and the table of units, and a unit's page.
// html_report.h draws their pictures; the caller writes them.
//
// The index opens in about a second however big the lot: its table is
// drawn by a small inline script from the units' rows embedded in the page
// as JSON (one array per unit, a hundred rows on screen at a time), and
// sorting and filtering work on those arrays, not on the page's elements.
#ifndef ZANDREL_INSPECT_REPORT_HTML_PAGES_H
#define ZANDREL_INSPECT_REPORT_HTML_PAGES_H

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "report/lot_table.h"

namespace zandrel_inspect {

constexpr size_t kUnitsPerFolder = 100;
// Passing units have pages in lots of at most this many units: a page and
// its pictures are some 100 kB, so a lot of 10^4 takes a gigabyte at most.
constexpr size_t kAllPagesLimit = 10000;
// Units that do not pass listed by name at the top of the index; the table
// below shows them all.
constexpr size_t kProblemsListed = 200;
// Rows of the table on screen at a time.
constexpr size_t kRowsPerScreen = 100;

// "pass", "fail", "error": the class and data-verdict of the unit's row.
const char* verdict_name(const UnitView& unit);

// Every unit that does not pass has a page; a passing one when the lot has
// at most kAllPagesLimit units, or, while its size is not known (a list on
// standard input), when it is among the first kAllPagesLimit.
bool gets_unit_page(UnitStatus status, size_t index, std::optional<size_t> lot_units);

// The page of unit `index` relative to the report's folder, e.g.
// "units/000/qorin.bin.html" (not URL-encoded).
std::string unit_page_path(const UnitView& unit, size_t index);

// The start of every page up to <body>: its title, the style, and a
// policy that lets the page fetch nothing.
std::string page_head(const std::string& title);

// `lot_pictures` are HTML elements (inline SVG or <img>), shown in order;
// `links` is markup placed under the counts (the process view's page);
// `outliers` is a block shown first among the problems, when not empty.
std::string index_page(const LotView& lot, const std::vector<std::string>& lot_pictures, const std::string& title,
                       const std::string& links = "", const std::string& outliers = "");
// The same handed to `write` in parts, so that the page of 10^5 units is
// never held whole.
void write_index_page(const LotView& lot, const std::vector<std::string>& lot_pictures, const std::string& title,
                      const std::string& links, const std::string& outliers,
                      const std::function<void(const std::string&)>& write);

// `pictures` are HTML elements (heatmap tables, inline SVG), shown in order.
std::string unit_page(const LotView& lot, const UnitView& unit, const std::vector<std::string>& pictures);

} // namespace zandrel_inspect

#endif
