// SPDX-License-Identifier: Apache-2.0
// One unit of a lot as the tool reports it, and its compact rows: a CSV row
// and a JSON Lines object with the same flat snake-case columns, and the
// per-unit detail document.
//
// Columns: schema_version, tool_version, file, sha256 (of the input's bytes),
// format, status ("ok", or "error" when the input could not be read or
// parsed), verdict ("pass", "fail", "error"), failed_limits ("; "-separated
// texts), error, warnings ("; "-separated), maker_id, kind, items ("af wb
// lsc" as offered), limits (the limits in force: "built-in default limits +
// line3.toml") and limits_sha256 (of the limits in force), then every figure
// of the figure table (white-balance ratios, unit/golden, per-channel
// figures, the nine autofocus words).
// A value that is not finite, or that an error unit does not have, is an
// empty CSV field and a JSON null: pandas reads both as NaN.
#ifndef ZANDREL_INSPECT_REPORT_ROWS_H
#define ZANDREL_INSPECT_REPORT_ROWS_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "unit/limits.h"
#include "unit/unit_result.h"
#include "unit/verdict.h"

namespace zandrel_inspect {

// Bumped when a column is added, removed or changes meaning.
constexpr int kLotSchemaVersion = 2;
extern const char kToolVersion[];

struct UnitResult {
    size_t index = 0;
    std::string file;
    std::string sha256; // empty when the input could not be read
    std::string image_sha256; // of the decoded image; empty when none was decoded
    std::string duplicate_of; // the first unit of the lot with the same image, if another
    // Found in a folder and no EEPROM image at all (its kind, "a PNG
    // picture"): passed over with a note instead of being a unit.
    std::string skipped;
    std::optional<ImageFormat> format; // unset when the input could not be read
    bool read = false;                 // a camera start was run
    uint8_t maker_id = 0;
    module_kind kind = MODULE_NOT_SUPPORTED; // when read
    std::string items;
    std::vector<std::string> warnings;
    UnitVerdict verdict;
    std::string csv;    // the unit's CSV row and JSON Lines object, made by the worker
    std::string jsonl;
    std::string text;   // the text report, when asked for
    std::string detail; // the detail file written, when asked for
    std::optional<UnitReport> report; // kept only for the whole-lot JSON document and heatmaps
};

std::string csv_header();
std::string csv_row(const UnitResult& unit, const LimitsInForce& limits);
std::string jsonl_row(const UnitResult& unit, const LimitsInForce& limits);

// "fail: wb_ratio1 0 below 0.3; kind ..." or "error: reason" or "pass".
std::string verdict_line(const UnitResult& unit);

} // namespace zandrel_inspect

#endif
