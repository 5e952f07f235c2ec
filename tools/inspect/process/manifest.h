// SPDX-License-Identifier: Apache-2.0
// A lot's manifest: a CSV file with a header line, one row per unit, a
// column "file" that names the unit's file (its base name is what is
// matched, so the manifest may hold paths or names), and free columns
// (serial, station, line, date ...) that the process view groups and
// orders by and that every row output carries.
#ifndef ZANDREL_INSPECT_PROCESS_MANIFEST_H
#define ZANDREL_INSPECT_PROCESS_MANIFEST_H

#include <string>
#include <unordered_map>
#include <vector>

namespace zandrel_inspect {

struct Manifest {
    std::vector<std::string> columns;             // the free columns, in file order
    std::vector<std::vector<std::string>> rows;   // their values, per row
    std::unordered_map<std::string, size_t> row_of; // base name of "file" -> row
};

// RFC 4180 text. False with a one-line reason: no "file" column, a row
// with another number of fields than the header, a file named twice.
bool parse_manifest(const std::string& text, Manifest& manifest, std::string& error);

// The unit's row, or null when the manifest does not name its file.
const std::vector<std::string>* manifest_row(const Manifest& manifest, const std::string& file);

// The order key of each row by one free column: the number itself when
// every value of the column is a number, else the value's rank in sorting
// order (ISO dates and times sort as they read). False when the manifest
// has no such column.
bool manifest_order(const Manifest& manifest, const std::string& column, std::vector<double>& key_of_row);

} // namespace zandrel_inspect

#endif
