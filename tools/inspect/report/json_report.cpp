// SPDX-License-Identifier: Apache-2.0
#include "report/json_report.h"

#include <cmath>

#include "report/json_names.h"
#include "report/text_report.h"

namespace zandrel_inspect {

namespace {

using nlohmann::ordered_json;

// Builds the JSON values of a run and writes the document's text in pieces. Small helpers turn
// planes, ranges and tables into values, the section builders use them, json_unit() puts the
// sections together and json_lot_unit() adds the verdict. The text is made by
// json_document_begin(), then json_document_unit() for each unit, then json_document_end(); that
// order matters, because the pieces rely on brackets left open by the ones before. Keys come out
// in the order they are first assigned, so moving a statement moves its key in the output.
template <size_t N>
ordered_json jplane(const std::array<float, N>& plane)
{
    ordered_json a = ordered_json::array();
    for (float v : plane)
        a.push_back(json_float(v));
    return a;
}

// Takes any container of float arrays, so meshes and mode planes of different sizes share it.
template <typename Planes>
ordered_json jplanes(const Planes& planes)
{
    ordered_json a = ordered_json::array();
    for (const auto& plane : planes)
        a.push_back(jplane(plane));
    return a;
}

// A value that is not finite becomes null here, not one of the strings json_float() gives.
ordered_json jdouble(double v)
{
    return std::isfinite(v) ? ordered_json(v) : ordered_json(nullptr);
}

// When no value was finite there is no smallest or largest to report, so both keys stay but hold
// null.
ordered_json jrange(const Range& range)
{
    ordered_json j;
    j["min"] = range.finite > 0 ? json_float(range.min) : ordered_json(nullptr);
    j["max"] = range.finite > 0 ? json_float(range.max) : ordered_json(nullptr);
    j["not_finite"] = range.non_finite;
    return j;
}

// Extends the object from jrange(), so the range's keys sit beside the mesh figures and not in an
// object of their own.
ordered_json jmesh_stats(const MeshStats& stats)
{
    ordered_json j = jrange(stats.range);
    j["centre"] = json_float(stats.centre);
    j["corner_mean"] = json_float(stats.corner_mean);
    j["corner_over_centre"] = jdouble(stats.corner_over_centre);
    return j;
}

ordered_json jwb(const WbValue& v)
{
    ordered_json j;
    j["eeprom_offset"] = v.offset;
    j["raw"] = v.raw;
    j["ratio"] = json_float(v.ratio);
    j["valid"] = v.valid;
    return j;
}

ordered_json jtables(const std::vector<RolloffTable>& tables)
{
    ordered_json a = ordered_json::array();
    for (const RolloffTable& t : tables) {
        ordered_json j;
        j["header"] = t.header;
        j["planes"] = jplanes(t.mode);
        a.push_back(j);
    }
    return a;
}

// Taking the array by reference keeps its length in the type, so the loop covers exactly the
// declared elements.
template <size_t N>
ordered_json jfloats(const float (&values)[N])
{
    ordered_json a = ordered_json::array();
    for (float v : values)
        a.push_back(json_float(v));
    return a;
}

ordered_json camera_start(const UnitReport& u)
{
    ordered_json j;
    j["crc_flags"] = u.settings.crc_flags;
    j["actuator"] = u.settings.actuator ? ordered_json(*u.settings.actuator) : ordered_json(nullptr);
    j["width"] = u.settings.width;
    j["height"] = u.settings.height;
    j["lsc_record"] = record_description(u.record_source);
    j["slots_called"] = u.slots;
    return j;
}

ordered_json module(const UnitReport& u)
{
    ordered_json j;
    j["maker_id"] = u.maker_id;
    j["kind"] = u.kind;
    j["kind_name"] = kind_name(u.kind);
    j["decided_by"] = decided_by_name(u.decided_by);
    j["actuator_name"] = u.actuator_name ? ordered_json(*u.actuator_name) : ordered_json(nullptr);
    // Every source other than the EEPROM one is reported as software.
    j["golden_source"] =
        u.golden_source == GOLDEN_MODULE_CAL_EEPROM ? "GOLDEN_MODULE_CAL_EEPROM" : "GOLDEN_MODULE_CAL_SOFTWARE";
    return j;
}

ordered_json items(const UnitReport& u)
{
    ordered_json a = ordered_json::array();
    for (int i = 0; i < CALIB_ITEM_COUNT; ++i) {
        ordered_json item;
        item["index"] = i;
        item["name"] = item_name(i);
        item["offered"] = u.items[i].offered;
        item["expected"] = u.items[i].expected;
        item["reason"] = u.items[i].reason;
        a.push_back(item);
    }
    return a;
}

ordered_json autofocus(const UnitReport& u)
{
    ordered_json j;
    for (int w = 0; w < kAfWordCount; ++w) {
        ordered_json word;
        word["value"] = u.af_words[w];
        word["written"] = u.af_written[w];
        word["source"] = af_word_source(w, u.kind);
        // The words form an object keyed by name, so names in kAfWords must differ or a later word
        // replaces an earlier one.
        j[kAfWords[w].name] = word;
    }
    return j;
}

ordered_json white_balance(const UnitReport& u)
{
    ordered_json j;
    j["unit"] = ordered_json::array({jwb(u.unit_wb[0]), jwb(u.unit_wb[1]), jwb(u.unit_wb[2])});
    j["golden"] = ordered_json::array({jwb(u.golden_wb[0]), jwb(u.golden_wb[1]), jwb(u.golden_wb[2])});
    j["wb_ratio1"] = jfloats(u.wb_ratio1);
    j["wb_ratio2"] = jfloats(u.wb_ratio2);
    j["wb_ratio3"] = json_float(u.wb_ratio3);
    j["golden_written"] = u.golden_written;
    static const char* const kNames[3] = {"golden_wb1", "golden_wb2", "golden_wb3"};
    // Arrays that were not written are null, so a script cannot mistake their contents for
    // figures.
    for (int a = 0; a < 3; ++a)
        j[kNames[a]] = u.golden_written ? jfloats(u.golden_arrays[a]) : ordered_json(nullptr);
    return j;
}

ordered_json lens_shading(const UnitReport& u)
{
    ordered_json j;
    j["mode"] = ordered_json::array({u.settings.width, u.settings.height});
    j["applied"] = u.lsc_applied;
    j["correction_consistent"] =
        u.correction_consistent ? ordered_json(*u.correction_consistent) : ordered_json(nullptr);
    ordered_json channels = ordered_json::array();
    for (int c = 0; c < kChannels; ++c) {
        ordered_json s;
        s["channel"] = c;
        s["unit_mesh"] = jmesh_stats(u.unit_stats[c]);
        s["golden_mesh"] = jmesh_stats(u.golden_stats[c]);
        s["ratio"] = jrange(u.ratio_range[c]);
        s["rolloff_before"] = jrange(u.rolloff_before_range[c]);
        s["rolloff_after"] = jrange(u.rolloff_after_range[c]);
        channels.push_back(s);
    }
    j["channels"] = channels;
    // The raw planes go in through the library's own conversion, without json_float().
    ordered_json raw = ordered_json::array();
    for (const auto& plane : u.unit_raw)
        raw.push_back(plane);
    j["unit_mesh_raw"] = raw;
    j["unit_mesh"] = jplanes(u.unit_mesh);
    j["golden_table"] = jplanes(u.golden_table);
    j["golden_mesh"] = jplanes(u.golden_mesh);
    j["golden_table_after"] = jplanes(u.golden_table_after);
    j["unit_mode_mesh"] = jplanes(u.unit_mode);
    j["golden_mode_mesh"] = jplanes(u.golden_mode);
    j["ratio"] = jplanes(u.ratio);
    j["rolloff_before"] = jtables(u.rolloff_before);
    j["rolloff_after"] = jtables(u.rolloff_after);
    return j;
}

// `value` as dump(1) writes it `depth` levels down in a document.
std::string dumped_at(const ordered_json& value, size_t depth)
{
    const std::string text = value.dump(1, ' ', false, ordered_json::error_handler_t::replace);
    // JSON escapes a newline inside a string, so every '\n' in the dump is a line break of the
    // layout, and spaces added after it cannot change a value.
    std::string out;
    // An estimate of the added indentation; the string still grows if it is too small.
    out.reserve(text.size() + text.size() / 8);
    for (char c : text) {
        out += c;
        if (c == '\n')
            out.append(depth, ' ');
    }
    return out;
}

} // namespace

ordered_json json_float(float value)
{
    // JSON has no number for these values and the library would dump them as null, which would
    // lose the difference between them.
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value > 0 ? "inf" : "-inf";
    return static_cast<double>(value);
}

ordered_json json_unit(const UnitReport& u, const std::vector<PictureInfo>& pictures)
{
    ordered_json j;
    j["file"] = u.file;
    j["image_bytes"] = u.image_bytes;
    j["format"] = image_format_name(u.format);
    j["camera_start"] = camera_start(u);
    j["module"] = module(u);
    j["calib_items"] = items(u);
    j["autofocus"] = autofocus(u);
    j["white_balance"] = white_balance(u);
    j["lens_shading"] = lens_shading(u);
    j["warnings"] = u.warnings;
    // Each line is given both in its parts and as the finished logcat line.
    ordered_json log = ordered_json::array();
    for (const LogLine& line : u.log) {
        ordered_json l;
        l["priority"] = line.priority;
        l["tag"] = line.tag;
        l["text"] = line.text;
        l["logcat"] = logcat_line(line);
        log.push_back(l);
    }
    j["log"] = log;
    j["pictures"] = json_pictures(pictures);
    return j;
}

ordered_json json_pictures(const std::vector<PictureInfo>& pictures)
{
    ordered_json pics = ordered_json::array();
    for (const PictureInfo& p : pictures) {
        ordered_json pic;
        pic["view"] = p.view;
        pic["file"] = p.file;
        pic["width"] = p.width;
        pic["height"] = p.height;
        pics.push_back(pic);
    }
    return pics;
}

ordered_json json_lot_unit(const UnitResult& u, const std::vector<PictureInfo>& pictures)
{
    // A unit without a report starts as an empty object, so it has only the keys added below.
    ordered_json unit = u.report ? json_unit(*u.report, pictures) : ordered_json::object();
    // When json_unit() has already set "file", this overwrites the value and the key keeps its
    // place at the front; a "file_bytes" key lands after the report's keys.
    set_name(unit, "file", u.file);
    unit["verdict"] = unit_status_name(u.verdict.status);
    // Set even when no limit failed, so the key is there for every unit.
    unit["failed_limits"] = ordered_json::array();
    for (const FailedLimit& f : u.verdict.failed)
        unit["failed_limits"].push_back(f.text);
    if (!u.read)
        unit["error"] = u.verdict.error;
    return unit;
}

std::string json_document_begin(const std::string& plugin, const LimitsInForce& limits)
{
    ordered_json head;
    head["tool"] = "zandrel-inspect";
    set_name(head, "plugin", plugin);
    head["limits"] = json_limits(limits);
    std::string text = dumped_at(head, 0);
    text.erase(text.size() - 2); // the object's "\n}": the units follow
    // Leaves both the "units" array and the outer object open; json_document_end() closes them.
    // The single space is the indent dump(1) gives a top-level key.
    return text + ",\n \"units\": [";
}

// Units lie two levels down, hence two spaces after the line break and a depth of 2. `first` must
// be true for the first unit alone, as it decides whether a comma goes before the text.
std::string json_document_unit(const ordered_json& unit, bool first)
{
    return (first ? "\n  " : ",\n  ") + dumped_at(unit, 2);
}

std::string json_document_end(bool any_unit, const ordered_json& summary, const ordered_json& lot_pictures)
{
    // dump() writes an empty array as "[]", so with no unit the bracket closes at once, without a
    // line break. `any_unit` has to agree with whether json_document_unit() was called.
    std::string text = any_unit ? "\n ]" : "]";
    // Only null leaves the key out; an empty object or array is still written.
    if (!summary.is_null())
        text += ",\n \"summary\": " + dumped_at(summary, 1);
    if (!lot_pictures.is_null())
        text += ",\n \"lot_pictures\": " + dumped_at(lot_pictures, 1);
    return text + "\n}\n";
}

ordered_json json_limits(const LimitsInForce& limits)
{
    // The library reads a list of pairs that each begin with a string as an object, so this gives
    // two keys and not nested arrays.
    return {{"sources", limits.sources}, {"sha256", limits.sha256}};
}

} // namespace zandrel_inspect
