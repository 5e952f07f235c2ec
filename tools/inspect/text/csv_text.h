// Fields of the CSV files the tool writes (RFC 4180), read back by pandas
// as written.
#ifndef ZANDREL_INSPECT_TEXT_CSV_TEXT_H
#define ZANDREL_INSPECT_TEXT_CSV_TEXT_H

#include <string>

namespace zandrel_inspect {

// A field with a comma, quote or line break is quoted, quotes doubled.
std::string csv_field(const std::string& text);

// Nine significant digits, which read back to the same float; a value that
// is not finite is an empty field (NaN to pandas).
std::string csv_number(double v);

} // namespace zandrel_inspect

#endif
