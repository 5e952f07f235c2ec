// SPDX-License-Identifier: Apache-2.0
// Fields of the CSV files the tool writes (RFC 4180), read back by pandas
// as written.
#ifndef ZANDREL_INSPECT_TEXT_CSV_TEXT_H
#define ZANDREL_INSPECT_TEXT_CSV_TEXT_H

#include <string>

namespace zandrel_inspect {

// A field with a comma, quote or line break is quoted, quotes doubled.
std::string csv_field(const std::string& text);

// A text field that a spreadsheet would take for a formula (it begins with
// '=', '+', '-', '@', a tab or CR: =HYPERLINK(...) in a file name runs when
// the CSV is opened) gets a leading apostrophe, which spreadsheets show as
// text and do not display.
std::string csv_text(const std::string& text);

// A file name: a relative one that would read as a formula is written
// "./=...", which still names the same file; "-" is standard input and stays.
std::string csv_file(const std::string& file);

// Nine significant digits, which read back to the same float; a value that
// is not finite is an empty field (NaN to pandas).
std::string csv_number(double v);

} // namespace zandrel_inspect

#endif
