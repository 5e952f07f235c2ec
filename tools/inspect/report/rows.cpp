// SPDX-License-Identifier: Apache-2.0
#include "report/rows.h"

#include <cmath>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "report/json_names.h"
#include "text/csv_text.h"
#include "unit/figures.h"

namespace zandrel_inspect {

namespace {

using nlohmann::ordered_json;

// The separator goes in front of each part once there is text, so {"a", "b"} gives "a; b" and an
// empty list gives an empty text.
std::string joined(const std::vector<std::string>& parts)
{
    std::string out;
    for (const std::string& p : parts)
        out += (out.empty() ? "" : "; ") + p;
    return out;
}

std::string failed_text(const UnitVerdict& verdict)
{
    std::vector<std::string> texts;
    for (const FailedLimit& f : verdict.failed)
        texts.push_back(f.text);
    return joined(texts);
}

// csv_row() writes its fields by position, without these names: a column added, removed or moved
// here needs the same change there.
const char* const kFixedColumns[] = {"schema_version", "tool_version", "file",          "sha256",   "image_sha256",
                                     "duplicate_of",   "format",       "status",        "verdict",  "failed_limits",
                                     "error",          "warnings",     "maker_id",      "kind",     "items",
                                     "limits",         "limits_sha256"};

} // namespace

const char kToolVersion[] = ZANDREL_TOOL_VERSION;

// The fixed columns, then one column per figure in the order of figure_table().
std::string csv_header()
{
    std::string out;
    for (const char* c : kFixedColumns)
        out += std::string(out.empty() ? "" : ",") + c;
    for (const Figure& figure : figure_table())
        out += "," + figure.name;
    return out + "\n";
}

std::string csv_row(const UnitResult& u, const LimitsInForce& limits)
{
    std::string out = std::to_string(kLotSchemaVersion) + "," + kToolVersion;
    out += "," + csv_file(u.file);
    out += "," + u.sha256;
    out += "," + u.image_sha256;
    out += "," + csv_file(u.duplicate_of);
    out += "," + csv_field(u.format ? image_format_name(*u.format) : "");
    // Status tells whether the unit could be read, the verdict next to it how it did against the
    // limits: a unit that fails a limit still has "ok" here.
    out += std::string(",") + (u.read ? "ok" : "error");
    out += std::string(",") + unit_status_name(u.verdict.status);
    out += "," + csv_text(failed_text(u.verdict));
    out += "," + csv_text(u.verdict.error);
    out += "," + csv_text(joined(u.warnings));
    // Left empty for a unit that was not read, so that a default id does not pass for a real one.
    out += "," + (u.read ? std::to_string(u.maker_id) : std::string());
    out += "," + (u.read ? std::string(kind_name(u.kind)) : std::string());
    out += "," + u.items;
    out += "," + csv_field(limits.sources);
    out += "," + limits.sha256;
    // Only the values are written, so verdict.figures must hold every figure of figure_table() in
    // its order; one entry less would shift the values after it under the wrong headers.
    for (const auto& figure : u.verdict.figures)
        out += "," + csv_number(figure.second);
    return out + "\n";
}

std::string jsonl_row(const UnitResult& u, const LimitsInForce& limits)
{
    // The ordered kind keeps the keys in the order they are set below, which is that of the CSV's
    // columns.
    ordered_json j;
    j["schema_version"] = kLotSchemaVersion;
    j["tool_version"] = kToolVersion;
    set_name(j, "file", u.file);
    // Null where the CSV has an empty field, so a reader can tell a missing hash from a text.
    j["sha256"] = u.sha256.empty() ? ordered_json(nullptr) : ordered_json(u.sha256);
    j["image_sha256"] = u.image_sha256.empty() ? ordered_json(nullptr) : ordered_json(u.image_sha256);
    j["duplicate_of"] = u.duplicate_of.empty() ? ordered_json(nullptr) : ordered_json(u.duplicate_of);
    j["format"] = u.format ? ordered_json(image_format_name(*u.format)) : ordered_json(nullptr);
    j["status"] = u.read ? "ok" : "error";
    j["verdict"] = unit_status_name(u.verdict.status);
    j["failed_limits"] = failed_text(u.verdict);
    j["error"] = u.verdict.error;
    j["warnings"] = joined(u.warnings);
    j["maker_id"] = u.read ? ordered_json(u.maker_id) : ordered_json(nullptr);
    j["kind"] = u.read ? ordered_json(kind_name(u.kind)) : ordered_json(nullptr);
    j["items"] = u.read ? ordered_json(u.items) : ordered_json(nullptr);
    j["limits"] = limits.sources;
    j["limits_sha256"] = limits.sha256;
    // JSON has no NaN or infinity, so such a value becomes null. Here each value carries its
    // figure's name and does not depend on the order.
    for (const auto& figure : u.verdict.figures)
        j[figure.first] = std::isfinite(figure.second) ? ordered_json(figure.second) : ordered_json(nullptr);
    return json_text(j, -1) + "\n";
}

std::string verdict_line(const UnitResult& u)
{
    switch (u.verdict.status) {
    case UnitStatus::Pass:
        return "pass";
    case UnitStatus::Fail:
        return "fail: " + failed_text(u.verdict);
    // Leaves the switch for the return below it, which also serves a status outside the
    // enumerators, so that each path returns a text.
    case UnitStatus::Error:
        break;
    }
    return "error: " + u.verdict.error;
}

} // namespace zandrel_inspect
