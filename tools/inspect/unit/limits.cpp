// SPDX-License-Identifier: Apache-2.0
#include "unit/limits.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>
#include <toml++/toml.h>

#include "unit/sha256.h"
#include "text/message_text.h"
#include "text/text_format.h"
#include "unit/figures.h"

namespace zandrel_inspect {

// limits_sources_text() compares sources with this text by value, so the default limits must be
// applied under exactly this name to be recognised.
const char kDefaultLimitsName[] = "built-in default limits";

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// This array and the next run in parallel: kItemIndex[i] is the place in a unit's items of the
// item that the file calls kItemKeys[i]. Reordering one alone would judge the wrong item. The
// order is also the one items_offered() prints.
const char* const kItemKeys[3] = {"af", "wb", "lsc"};
const int kItemIndex[3] = {CALIB_ITEM_AF, CALIB_ITEM_WB, CALIB_ITEM_LSC};

// The sections and their keys; [figures] holds a table per figure instead.
const struct {
    // The keys end at the first null pointer or after two. A section with a third key needs a
    // longer array here and a higher bound in known_keys().
    const char* section;
    const char* keys[2];
    const char* expected;
} kSections[] = {
    {"outliers", {"mad_k", nullptr}, "mad_k"},
    {"required", {"kinds", "items"}, "kinds, items"},
    {"channels", {"names", nullptr}, "names"},
    {"image", {"bytes", nullptr}, "bytes"},
    {"figures", {nullptr, nullptr}, "a [figures.NAME] table per figure"},
};

// "line 7: " before a message about that node, when the node has a place.
std::string at(const toml::node& node, const std::string& message)
{
    // Lines count from 1, so a 0 means the node has no place in a text and the message goes out
    // without a prefix.
    const auto line = node.source().begin.line;
    return line > 0 ? format("line %u: ", static_cast<unsigned>(line)) + message : message;
}

// Every key of a section is one the tool reads.
bool known_keys(const toml::table& table, const char* section, const char* const* keys, const char* expected,
                std::string& error)
{
    // An unknown key is an error rather than ignored, so that a misspelt limit cannot silently go
    // unapplied.
    for (const auto& [key, node] : table) {
        bool known = false;
        for (int k = 0; k < 2 && keys[k] != nullptr; ++k)
            known = known || key.str() == keys[k];
        if (!known) {
            error = at(node, std::string("[") + section + "] unknown key '" + std::string(key.str()) + "' (expected " +
                                 expected + ")");
            return false;
        }
    }
    return true;
}

// On a wrong element, out already holds the strings before it. The callers can pass a member of
// the limits directly because apply_limits() hands them a copy that it drops on failure.
bool read_strings(const toml::node& node, const char* section, const char* key, std::vector<std::string>& out,
                  std::string& error)
{
    const std::string wrong = std::string("[") + section + "] " + key + " must be an array of strings";
    const toml::array* array = node.as_array();
    if (array == nullptr) {
        error = at(node, wrong);
        return false;
    }
    // The array replaces what an earlier source set instead of adding to it.
    out.clear();
    for (const toml::node& element : *array) {
        const auto text = element.value_exact<std::string>();
        if (!text) {
            error = at(element, wrong);
            return false;
        }
        out.push_back(*text);
    }
    return true;
}

// A number of the file: an integer or a float, never a string or a bool.
std::optional<double> number_of(const toml::node& node)
{
    // The node's type is tested before its value is read, so that no conversion lets a bool
    // through as 0 or 1. An integer is widened: max = 2 is read as 2.0.
    if (node.is_integer())
        return static_cast<double>(*node.value<int64_t>());
    if (node.is_floating_point())
        return *node.value<double>();
    return std::nullopt;
}

// A limit as the file gives it ("1.15", "-inf").
std::string limit_number(double v)
{
    // %g keeps six significant digits and drops trailing zeros, so a limit of 1.23456789 is shown
    // as 1.23457.
    return format("%g", v);
}

std::string limit_text(const std::string& figure, double value, double min, double max)
{
    if (!std::isfinite(value))
        return figure + " is not finite (limits " + limit_number(min) + " .. " + limit_number(max) + ")";
    if (value < min)
        return figure + " " + number_text(value, 4) + " below " + limit_number(min);
    return figure + " " + number_text(value, 4) + " above " + limit_number(max);
}

bool apply_outliers(const toml::table& section, Limits& limits, std::string& error)
{
    if (const toml::node* k = section.get("mad_k")) {
        const std::optional<double> value = number_of(*k);
        // Written as a negated comparison so that NaN, which TOML can spell, is refused too;
        // infinity passes that test and needs the one after it.
        if (!value || !(*value > 0) || !std::isfinite(*value)) {
            error = at(*k, "[outliers] mad_k must be a finite number above 0");
            return false;
        }
        limits.mad_k = *value;
    }
    return true;
}

bool apply_required(const toml::table& section, Limits& limits, std::string& error)
{
    if (const toml::node* node = section.get("kinds")) {
        std::vector<std::string> names;
        if (!read_strings(*node, "required", "kinds", names, error))
            return false;
        // The list in force is replaced, not extended. An empty array therefore lifts the
        // requirement: judge_unit() checks the kind only when the list has entries.
        limits.kinds.clear();
        for (const std::string& name : names) {
            module_kind kind;
            // kind has no value until kind_named() succeeds, so it is used only past this test.
            if (!kind_named(name, kind)) {
                error = at(*node, "[required] kinds: '" + name +
                                      "' is not MODULE_QORIN, MODULE_VELTA or MODULE_NOT_SUPPORTED");
                return false;
            }
            limits.kinds.push_back(kind);
        }
    }
    if (const toml::node* node = section.get("items")) {
        // The names go straight into the limits and are checked afterwards, which works because a
        // failure discards the whole copy.
        if (!read_strings(*node, "required", "items", limits.items, error))
            return false;
        for (const std::string& item : limits.items)
            if (std::find(std::begin(kItemKeys), std::end(kItemKeys), item) == std::end(kItemKeys)) {
                error = at(*node, "[required] items: '" + item + "' is not af, wb or lsc");
                return false;
            }
    }
    return true;
}

// [image] bytes: the part's size, which every image must then have.
bool apply_image(const toml::table& section, Limits& limits, std::string& error)
{
    const toml::node* node = section.get("bytes");
    if (node == nullptr)
        return true;
    // Only a TOML integer is taken, so 65536.0 is refused. The bounds are compared as signed
    // values: a negative size then falls below the minimum instead of turning into a huge unsigned
    // one.
    const std::optional<int64_t> bytes = node->value_exact<int64_t>();
    if (!bytes || *bytes < static_cast<int64_t>(kMinImageBytes) || *bytes > static_cast<int64_t>(kMaxImageBytes)) {
        error = at(*node, format("[image] bytes, the size of the part, must be an integer from %zu to %zu",
                                 kMinImageBytes, kMaxImageBytes));
        return false;
    }
    limits.image_bytes = static_cast<size_t>(*bytes);
    return true;
}

bool apply_channels(const toml::table& section, Limits& limits, std::string& error)
{
    const toml::node* node = section.get("names");
    if (node == nullptr)
        return true;
    if (!read_strings(*node, "channels", "names", limits.channels, error))
        return false;
    // One name per plane, or none at all: a short list would shift every
    // later name onto the wrong plane.
    if (!limits.channels.empty() && limits.channels.size() != static_cast<size_t>(kChannels)) {
        error = at(*node, "[channels] names must name all " + std::to_string(kChannels) + " planes, in EEPROM order");
        return false;
    }
    for (const std::string& name : limits.channels)
        if (name.empty()) {
            error = at(*node, "[channels] names: a plane's name is empty");
            return false;
        }
    return true;
}

bool apply_figures(const toml::table& section, Limits& limits, std::string& error)
{
    for (const auto& [key, node] : section) {
        const std::string name(key.str());
        const toml::table* limit = node.as_table();
        // The name is checked before the shape of its value, so a misspelt figure is reported as
        // unknown even when it is also written as a plain value.
        if (figure_position(name) < 0) {
            error = at(node, "[figures." + name + "] is not a per-unit figure (see the CSV columns)");
            return false;
        }
        if (limit == nullptr) {
            error = at(node, "figures." + name + " must be a section, [figures." + name + "], not a value");
            return false;
        }
        // Both sides start open: a table with only max = 1.15 means -inf to 1.15. Even a table
        // without min or max has an effect, since judge_unit() fails a figure that is NaN.
        FigureLimit f{name, -kInf, kInf, ""};
        for (const auto& [field, value] : *limit) {
            const std::string field_name(field.str());
            if (field_name == "min" || field_name == "max") {
                const std::optional<double> number = number_of(value);
                // NaN as a bound would make every comparison false and fail every unit. Infinity
                // is accepted and means the same as leaving the bound out.
                if (!number || std::isnan(*number)) {
                    error = at(value, "[figures." + name + "] " + field_name + " must be a number");
                    return false;
                }
                (field_name == "min" ? f.min : f.max) = *number;
            } else if (field_name == "reason") {
                const auto text = value.value_exact<std::string>();
                if (!text) {
                    error = at(value, "[figures." + name + "] reason must be a string");
                    return false;
                }
                f.reason = *text;
            } else {
                error = at(value, "[figures." + name + "] unknown key '" + field_name + "' (expected min, max, reason)");
                return false;
            }
        }
        // Equal bounds are allowed and demand that exact value.
        if (f.min > f.max) {
            error = at(node, "[figures." + name + "] min " + limit_number(f.min) + " is above max " + limit_number(f.max));
            return false;
        }
        auto same = [&name](const FigureLimit& l) { return l.figure == name; };
        // A later source replaces the figure's limit as a whole, not bound by bound: with 0.9 to
        // 1.1 in force, a table holding only max = 1.2 leaves -inf to 1.2 and drops the old
        // reason. The entry keeps its place, and each figure has at most one limit from here.
        const auto in_force = std::find_if(limits.figures.begin(), limits.figures.end(), same);
        if (in_force != limits.figures.end())
            *in_force = f;
        else
            limits.figures.push_back(f);
    }
    return true;
}

} // namespace

// Lays one source over the limits already in force, so the order of calls matters: a key given
// later wins and a key left out keeps its earlier value. It is all or nothing, and on false the
// limits are as they were and error says why.
bool apply_limits(const std::string& text, const std::string& source, Limits& limits, std::string& error)
{
    toml::table table;
    try {
        table = toml::parse(text, source);
    } catch (const toml::parse_error& e) {
        const auto& where = e.source().begin;
        // The description is copied into a string because %s needs a terminating zero, which a
        // string view does not promise.
        error = format("line %u, column %u: %s", static_cast<unsigned>(where.line), static_cast<unsigned>(where.column),
                       std::string(e.description()).c_str());
        return false;
    }
    // All sections are applied to this copy, which replaces the caller's limits only after the
    // last one has succeeded.
    Limits laid = limits;
    for (const auto& [key, node] : table) {
        const std::string section(key.str());
        const auto* known = std::find_if(std::begin(kSections), std::end(kSections),
                                         [&section](const auto& s) { return section == s.section; });
        if (known == std::end(kSections)) {
            error = at(node, "unknown section [" + section +
                                 "] (expected [outliers], [required], [channels], [image], [figures.NAME])");
            return false;
        }
        const toml::table* body = node.as_table();
        if (body == nullptr) {
            error = at(node, section + " must be a section, [" + section + "], not a value or an array of tables");
            return false;
        }
        // The keys of [figures] are figure names, not a fixed list, so apply_figures() checks them
        // itself.
        if (section != "figures" && !known_keys(*body, known->section, known->keys, known->expected, error))
            return false;
        // The last branch stands for "figures" without a test, because the section was found in
        // kSections. A section added there without a branch here would be read as figures.
        const bool applied = section == "outliers"   ? apply_outliers(*body, laid, error)
                             : section == "required" ? apply_required(*body, laid, error)
                             : section == "channels" ? apply_channels(*body, laid, error)
                             : section == "image"    ? apply_image(*body, laid, error)
                                                     : apply_figures(*body, laid, error);
        if (!applied)
            return false;
    }
    // The source is recorded even when its text sets nothing, so the list names every source
    // applied, in order.
    laid.sources.push_back(source);
    limits = std::move(laid);
    return true;
}

std::string limits_sources_text(const Limits& limits)
{
    std::string out;
    // A file name may hold control characters: shown as messages show it.
    for (const std::string& s : limits.sources)
        out += (out.empty() ? "" : " + ") + (s == kDefaultLimitsName ? s : shown_path(s));
    return out.empty() ? "none" : out;
}

// The text that limits_in_force() hashes, so any change to its keys, order or number format
// changes the hash of unchanged limits. The sources are left out: the same limits read from
// differently named files give the same hash. Items and channels keep their order, and reordering
// them does change it.
std::string limits_canonical_text(const Limits& limits)
{
    using nlohmann::ordered_json;
    // A bound left out is infinite, which JSON cannot hold: null.
    auto bound = [](double v) { return std::isfinite(v) ? ordered_json(v) : ordered_json(nullptr); };
    ordered_json j;
    j["mad_k"] = limits.mad_k;
    // The kinds are a set: their order changes no verdict and no text.
    std::vector<std::string> kinds;
    for (module_kind kind : limits.kinds)
        kinds.push_back(kind_name(kind));
    std::sort(kinds.begin(), kinds.end());
    // unique() drops only neighbours that are equal, so it relies on the sort above: VELTA, QORIN,
    // VELTA ends as QORIN, VELTA.
    kinds.erase(std::unique(kinds.begin(), kinds.end()), kinds.end());
    j["kinds"] = kinds;
    j["items"] = limits.items;
    j["channels"] = limits.channels;
    // Only when set, so that the limits without it keep their hash.
    if (limits.image_bytes != 0)
        j["image_bytes"] = limits.image_bytes;
    std::vector<FigureLimit> figures = limits.figures;
    // Sorted by place in the figure table, so the order in which the sources listed the figures
    // does not reach the hash. The JSON type keeps insertion order, which makes this sort count.
    std::stable_sort(figures.begin(), figures.end(), [](const FigureLimit& a, const FigureLimit& b) {
        return figure_position(a.figure) < figure_position(b.figure);
    });
    ordered_json by_figure = ordered_json::object();
    for (const FigureLimit& f : figures)
        by_figure[f.figure] = {{"min", bound(f.min)}, {"max", bound(f.max)}, {"reason", f.reason}};
    j["figures"] = by_figure;
    // An indent of -1 writes one line without spaces. With the replace handler, bytes that are not
    // UTF-8 become the replacement character, where the default handler would throw.
    return j.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

LimitsInForce limits_in_force(const Limits& limits)
{
    // The text is kept in a variable because the hash reads its bytes through a pointer.
    const std::string text = limits_canonical_text(limits);
    return LimitsInForce{limits_sources_text(limits), sha256_hex(text.data(), text.size())};
}

// The keys are separated by single spaces, such as "af lsc"; the text is empty when the unit
// offers none.
std::string items_offered(const UnitReport& u)
{
    std::string out;
    for (int i = 0; i < 3; ++i)
        if (u.items[kItemIndex[i]].offered)
            out += std::string(out.empty() ? "" : " ") + kItemKeys[i];
    return out;
}

// Collects every failure rather than stopping at the first: figures in table order, then the kind,
// then the items. With no limits at all the unit passes.
UnitVerdict judge_unit(const UnitReport& u, const Limits& limits)
{
    UnitVerdict verdict;
    verdict.figures = unit_figures(u);
    // In the order of the figures, as the columns are.
    for (const auto& [name, value] : verdict.figures) {
        for (const FigureLimit& limit : limits.figures) {
            if (name != limit.figure)
                continue;
            // NaN fails every limit: a figure the unit cannot give is no pass.
            if (!(value >= limit.min && value <= limit.max))
                verdict.failed.push_back(
                    FailedLimit{name, value, limit.min, limit.max, limit_text(name, value, limit.min, limit.max)});
        }
    }
    // An empty list means any kind will do. The NaNs fill the value and both bounds, since this
    // failure has no numbers.
    if (!limits.kinds.empty() && std::find(limits.kinds.begin(), limits.kinds.end(), u.kind) == limits.kinds.end())
        verdict.failed.push_back(
            FailedLimit{"kind", NAN, NAN, NAN, std::string("kind ") + kind_name(u.kind) + " is not one required"});
    // Each required item is looked up by its key, and the same position in kItemIndex leads to the
    // unit's own entry.
    for (const std::string& item : limits.items)
        for (int i = 0; i < 3; ++i)
            if (item == kItemKeys[i] && !u.items[kItemIndex[i]].offered)
                verdict.failed.push_back(FailedLimit{"items", NAN, NAN, NAN, "item " + item + " is not offered"});
    verdict.status = verdict.failed.empty() ? UnitStatus::Pass : UnitStatus::Fail;
    return verdict;
}

// For a unit that could not be judged. The failed list stays empty, as no limit was tested, and
// the reason goes into error instead.
UnitVerdict error_verdict(const std::string& reason)
{
    UnitVerdict verdict;
    verdict.status = UnitStatus::Error;
    verdict.error = reason;
    // Every figure is still present, as NaN and in table order, so the verdict has the same
    // columns as that of a judged unit.
    for (const Figure& f : figure_table())
        verdict.figures.emplace_back(f.name, NAN);
    return verdict;
}

} // namespace zandrel_inspect
