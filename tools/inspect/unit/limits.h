// The lot's limits, read from a TOML file (toml++), and a unit's verdict
// against them.
//
//   [outliers]  mad_k = 5.0
//   [required]  kinds = ["MODULE_QORIN", ...]   items = ["af", "wb", "lsc"]
//   [figures.<name>]  min = ..  max = ..  reason = ".."   (min or max may be left out)
//   [channels]  names = ["R", "Gr", "Gb", "B"]   (the four planes in EEPROM order)
//
// Figure names are those of unit_figures(): a name that is none of them, a
// min above its max or a key the file does not know is refused, so a typing
// error never loosens a limit silently.
#ifndef ZANDREL_INSPECT_UNIT_LIMITS_H
#define ZANDREL_INSPECT_UNIT_LIMITS_H

#include <string>
#include <vector>

#include "unit/unit_result.h"
#include "unit/verdict.h"

namespace zandrel_inspect {

struct FigureLimit {
    std::string figure;
    double min; // -inf when not given
    double max; // +inf when not given
    std::string reason;
};

struct Limits {
    std::string source; // the file, or "built-in default limits"
    double mad_k = 5.0;
    std::vector<std::string> kinds; // kind names; empty: any kind
    std::vector<std::string> items; // "af", "wb", "lsc"
    std::vector<FigureLimit> figures;
    // What the pictures and the report call planes 0 .. 3; empty: ch0 .. ch3.
    std::vector<std::string> channels;
};

// The default limits file (limits/default.toml), built into the tool.
extern const char kDefaultLimitsToml[];

// Parses TOML text; `source` names it in messages. False with a one-line
// reason.
bool parse_limits(const std::string& text, const std::string& source, Limits& limits, std::string& error);

// Every per-unit figure by snake-case name, in the fixed order of the CSV
// columns: wb_ratio1..3, wb_unit_over_golden1..3, per channel unit_falloff,
// unit_min, unit_max, ratio_min, ratio_max, then the nine autofocus words.
std::vector<std::pair<std::string, double>> unit_figures(const UnitReport& unit);

// The names alone, in the same order (the CSV header).
const std::vector<std::string>& unit_figure_names();

// Pass or fail, with every failed limit.
UnitVerdict judge_unit(const UnitReport& unit, const Limits& limits);

// A unit that could not be read or parsed.
UnitVerdict error_verdict(const std::string& reason);

// "af", "wb", "lsc" as offered, space separated.
std::string items_offered(const UnitReport& unit);

} // namespace zandrel_inspect

#endif
