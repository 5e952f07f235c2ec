// SPDX-License-Identifier: Apache-2.0
// The lot's limits, read from TOML (toml++), and a unit's verdict against
// them.
//
//   [outliers]  mad_k = 6.67
//   [required]  kinds = ["MODULE_QORIN", ...]   items = ["af", "wb", "lsc"]
//   [figures.<name>]  min = ..  max = ..  reason = ".."   (min or max may be left out)
//   [channels]  names = ["R", "Gr", "Gb", "B"]   (the four planes in EEPROM order)
//
// The built-in limits always apply unless the run starts from none; a
// limits file is laid over them: each key it gives replaces the one in
// force, and each [figures.NAME] replaces that figure's limit whole (an
// empty one lifts it) or adds one. Figure names are those of the figure
// table; a section, key or figure the tool does not know, a value of the
// wrong type or out of range, or a min above its max is refused with its
// line, so a typing error never loosens a limit silently.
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
    // What was laid on what: "built-in default limits", then the file.
    std::vector<std::string> sources;
    double mad_k = 6.67;
    std::vector<module_kind> kinds; // empty: any kind
    std::vector<std::string> items; // "af", "wb", "lsc"
    std::vector<FigureLimit> figures;
    // What the pictures and the report call planes 0 .. 3; empty: ch0 .. ch3.
    std::vector<std::string> channels;
    // [image] bytes: the size of the part, which every image must have in
    // every format; 0: any size from the smallest the plug-in reads.
    size_t image_bytes = 0;
};

// The name of the built-in limits among the sources.
extern const char kDefaultLimitsName[];

// The default limits file (limits/default.toml), built into the tool.
extern const char kDefaultLimitsToml[];

// Lays TOML text over `limits`; `source` names it in messages and is added
// to limits.sources. False with a one-line reason ("line 3: ...") and
// `limits` unchanged.
bool apply_limits(const std::string& text, const std::string& source, Limits& limits, std::string& error);

// "built-in default limits + line3.toml"; "none" when nothing was laid.
std::string limits_sources_text(const Limits& limits);

// The limits in force in one canonical form (JSON: figures in the order of
// the figure table with every bound and reason, the kinds sorted, the items
// and channel names in their order, which the outputs follow), whatever
// the files and their layout: two runs with the same hash were judged by
// the same limits.
std::string limits_canonical_text(const Limits& limits);

// What every output says of the limits it was judged by.
struct LimitsInForce {
    std::string sources; // limits_sources_text()
    std::string sha256;  // of limits_canonical_text(), lower-case hex
};
LimitsInForce limits_in_force(const Limits& limits);

// Pass or fail, with every failed limit.
UnitVerdict judge_unit(const UnitReport& unit, const Limits& limits);

// A unit that could not be read or parsed.
UnitVerdict error_verdict(const std::string& reason);

// "af", "wb", "lsc" as offered, space separated.
std::string items_offered(const UnitReport& unit);

} // namespace zandrel_inspect

#endif
