#include "unit/limits.h"

#include <cmath>
#include <limits>

#include <toml++/toml.h>

#include "text/text_format.h"

namespace zandrel_inspect {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

const char* const kItemKeys[3] = {"af", "wb", "lsc"};
const int kItemIndex[3] = {CALIB_ITEM_AF, CALIB_ITEM_WB, CALIB_ITEM_LSC};

double range_min(const Range& r)
{
    return r.finite > 0 && r.non_finite == 0 ? r.min : NAN;
}

double range_max(const Range& r)
{
    return r.finite > 0 && r.non_finite == 0 ? r.max : NAN;
}

bool known_figure(const std::string& name)
{
    for (const std::string& n : unit_figure_names())
        if (n == name)
            return true;
    return false;
}

bool read_strings(const toml::node* node, const char* section, const char* key, std::vector<std::string>& out,
                  std::string& error)
{
    if (node == nullptr)
        return true;
    const toml::array* array = node->as_array();
    if (array == nullptr) {
        error = std::string("[") + section + "] " + key + " must be an array of strings";
        return false;
    }
    for (const toml::node& element : *array) {
        const auto text = element.value<std::string>();
        if (!text) {
            error = std::string("[") + section + "] " + key + " must be an array of strings";
            return false;
        }
        out.push_back(*text);
    }
    return true;
}

// A limit as the file gives it ("1.15", "-inf").
std::string limit_number(double v)
{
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

} // namespace

const std::vector<std::string>& unit_figure_names()
{
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n;
        for (int k = 1; k <= 3; ++k)
            n.push_back("wb_ratio" + std::to_string(k));
        for (int k = 1; k <= 3; ++k)
            n.push_back("wb_unit_over_golden" + std::to_string(k));
        for (const char* figure : {"unit_falloff", "unit_min", "unit_max", "ratio_min", "ratio_max"})
            for (int c = 0; c < kChannels; ++c)
                n.push_back(std::string(figure) + "_ch" + std::to_string(c));
        for (const char* word : kAfWordNames)
            n.push_back(word);
        return n;
    }();
    return names;
}

std::vector<std::pair<std::string, double>> unit_figures(const UnitReport& u)
{
    std::vector<double> values;
    values.push_back(u.wb_ratio1[0]);
    values.push_back(u.wb_ratio2[0]);
    values.push_back(u.wb_ratio3);
    // Raw over raw: the fixed-point scale cancels; an invalid golden value
    // (0 or erased) gives no figure.
    for (int k = 0; k < 3; ++k)
        values.push_back(u.golden_wb[k].valid && u.unit_wb[k].valid
                             ? static_cast<double>(u.unit_wb[k].raw) / static_cast<double>(u.golden_wb[k].raw)
                             : NAN);
    for (int c = 0; c < kChannels; ++c)
        values.push_back(u.unit_stats[c].corner_over_centre);
    for (int c = 0; c < kChannels; ++c)
        values.push_back(range_min(u.unit_stats[c].range));
    for (int c = 0; c < kChannels; ++c)
        values.push_back(range_max(u.unit_stats[c].range));
    for (int c = 0; c < kChannels; ++c)
        values.push_back(range_min(u.ratio_range[c]));
    for (int c = 0; c < kChannels; ++c)
        values.push_back(range_max(u.ratio_range[c]));
    // A word the plug-in did not write holds the host's filler, not a value
    // of the module (a QORIN unit's af_word6, say): no figure.
    for (int w = 0; w < 9; ++w)
        values.push_back(u.af_written[w] ? u.af_words[w] : NAN);

    const std::vector<std::string>& names = unit_figure_names();
    std::vector<std::pair<std::string, double>> figures;
    figures.reserve(names.size());
    for (size_t i = 0; i < names.size(); ++i)
        figures.emplace_back(names[i], std::isfinite(values[i]) ? values[i] : NAN);
    return figures;
}

bool parse_limits(const std::string& text, const std::string& source, Limits& limits, std::string& error)
{
    toml::table table;
    try {
        table = toml::parse(text, source);
    } catch (const toml::parse_error& e) {
        const auto& where = e.source().begin;
        error = format("line %u, column %u: %s", static_cast<unsigned>(where.line), static_cast<unsigned>(where.column),
                       std::string(e.description()).c_str());
        return false;
    }
    Limits parsed;
    parsed.source = source;
    for (const auto& [key, node] : table) {
        const std::string section(key.str());
        if (section != "outliers" && section != "required" && section != "figures" && section != "channels") {
            error = "unknown section [" + section + "] (expected [outliers], [required], [channels], [figures.NAME])";
            return false;
        }
    }
    if (const toml::node* k = table["outliers"]["mad_k"].node()) {
        const auto value = k->value<double>();
        if (!value || !(*value > 0)) {
            error = "[outliers] mad_k must be a number above 0";
            return false;
        }
        parsed.mad_k = *value;
    }
    if (!read_strings(table["required"]["kinds"].node(), "required", "kinds", parsed.kinds, error) ||
        !read_strings(table["required"]["items"].node(), "required", "items", parsed.items, error) ||
        !read_strings(table["channels"]["names"].node(), "channels", "names", parsed.channels, error))
        return false;
    // One name per plane, or none at all: a short list would shift every
    // later name onto the wrong plane.
    if (!parsed.channels.empty() && parsed.channels.size() != static_cast<size_t>(kChannels)) {
        error = "[channels] names must name all " + std::to_string(kChannels) + " planes, in EEPROM order";
        return false;
    }
    for (const std::string& name : parsed.channels)
        if (name.empty()) {
            error = "[channels] names: a plane's name is empty";
            return false;
        }
    for (const std::string& kind : parsed.kinds)
        if (kind != "MODULE_QORIN" && kind != "MODULE_VELTA" && kind != "MODULE_NOT_SUPPORTED") {
            error = "[required] kinds: '" + kind + "' is not MODULE_QORIN, MODULE_VELTA or MODULE_NOT_SUPPORTED";
            return false;
        }
    for (const std::string& item : parsed.items)
        if (item != "af" && item != "wb" && item != "lsc") {
            error = "[required] items: '" + item + "' is not af, wb or lsc";
            return false;
        }
    if (const toml::table* figures = table["figures"].as_table()) {
        for (const auto& [key, node] : *figures) {
            const std::string name(key.str());
            const toml::table* limit = node.as_table();
            if (!known_figure(name) || limit == nullptr) {
                error = "[figures." + name + "] is not a per-unit figure (see the CSV columns)";
                return false;
            }
            FigureLimit f{name, -kInf, kInf, ""};
            for (const auto& [field, value] : *limit) {
                const std::string field_name(field.str());
                if (field_name == "min" || field_name == "max") {
                    const auto number = value.value<double>();
                    if (!number || std::isnan(*number)) {
                        error = "[figures." + name + "] " + field_name + " must be a number";
                        return false;
                    }
                    (field_name == "min" ? f.min : f.max) = *number;
                } else if (field_name == "reason") {
                    f.reason = value.value<std::string>().value_or("");
                } else {
                    error = "[figures." + name + "] unknown key '" + field_name + "' (expected min, max, reason)";
                    return false;
                }
            }
            if (f.min > f.max) {
                error = "[figures." + name + "] min " + limit_number(f.min) + " is above max " + limit_number(f.max);
                return false;
            }
            parsed.figures.push_back(f);
        }
    }
    limits = std::move(parsed);
    return true;
}

std::string items_offered(const UnitReport& u)
{
    std::string out;
    for (int i = 0; i < 3; ++i)
        if (u.items[kItemIndex[i]].offered)
            out += std::string(out.empty() ? "" : " ") + kItemKeys[i];
    return out;
}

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
    if (!limits.kinds.empty()) {
        bool found = false;
        for (const std::string& kind : limits.kinds)
            found = found || kind == kind_name(u.kind);
        if (!found)
            verdict.failed.push_back(FailedLimit{"kind", NAN, NAN, NAN,
                                                 std::string("kind ") + kind_name(u.kind) + " is not one required"});
    }
    for (const std::string& item : limits.items)
        for (int i = 0; i < 3; ++i)
            if (item == kItemKeys[i] && !u.items[kItemIndex[i]].offered)
                verdict.failed.push_back(FailedLimit{"items", NAN, NAN, NAN, "item " + item + " is not offered"});
    verdict.status = verdict.failed.empty() ? UnitStatus::Pass : UnitStatus::Fail;
    return verdict;
}

UnitVerdict error_verdict(const std::string& reason)
{
    UnitVerdict verdict;
    verdict.status = UnitStatus::Error;
    verdict.error = reason;
    for (const std::string& name : unit_figure_names())
        verdict.figures.emplace_back(name, NAN);
    return verdict;
}

} // namespace zandrel_inspect
