// SPDX-License-Identifier: Apache-2.0
// The JSON document of a run: every figure of the text report and the full
// tables, for scripts.
//
//   { "tool": "zandrel-inspect", "plugin",
//     "limits": { "sources", "sha256" },   the limits in force
//     "units": [ { "file", "image_bytes", "format", "camera_start",
//                  "module", "calib_items", "autofocus", "white_balance",
//                  "lens_shading", "warnings", "log", "pictures",
//                  "verdict", "failed_limits" }, ... ],  (a unit that could
//                  not be read: "file", "verdict": "error", "error")
//     "summary": { ... },           only with more than one image
//     "lot_pictures": [ ... ] }     the same, with pictures asked for
//
// Floats are written as the nearest double, so they read back bit for bit
// when narrowed to float again; values that are not finite are the strings
// "inf", "-inf" and "nan". Mesh planes are arrays in storage order (17 x 13:
// entry 17 row + column; 13 x 10: entry 13 row + column).
#ifndef ZANDREL_INSPECT_REPORT_JSON_REPORT_H
#define ZANDREL_INSPECT_REPORT_JSON_REPORT_H

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "report/rows.h"
#include "report/unit_pictures.h"
#include "unit/limits.h"
#include "unit/unit_result.h"

namespace zandrel_inspect {

nlohmann::ordered_json json_unit(const UnitReport& unit, const std::vector<PictureInfo>& pictures);

// [ { "view", "file", "width", "height" }, ... ]
nlohmann::ordered_json json_pictures(const std::vector<PictureInfo>& pictures);

// { "sources", "sha256" }: the limits in force, as the document and the
// detail files name them.
nlohmann::ordered_json json_limits(const LimitsInForce& limits);

// A float as described above.
nlohmann::ordered_json json_float(float value);

// A unit as the document lists it: json_unit() with its verdict, failed
// limits and, for a unit that could not be read, the reason.
nlohmann::ordered_json json_lot_unit(const UnitResult& unit, const std::vector<PictureInfo>& pictures);

// The document written a unit at a time, so that a lot of 10^5 units is
// never held whole: begin, each unit's text, end. Together they are the
// document's dump(1) byte for byte (bytes that are not UTF-8 become
// U+FFFD).
std::string json_document_begin(const std::string& plugin, const LimitsInForce& limits);
std::string json_document_unit(const nlohmann::ordered_json& unit, bool first);
// `summary` and `lot_pictures` are left out when null.
std::string json_document_end(bool any_unit, const nlohmann::ordered_json& summary,
                              const nlohmann::ordered_json& lot_pictures);

} // namespace zandrel_inspect

#endif
