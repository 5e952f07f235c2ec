// SPDX-License-Identifier: Apache-2.0
#include "process/manifest.h"

#include <csv.h>

#include <algorithm>
#include <cstdlib>
#include <map>

#include "text/text_format.h"

namespace zandrel_inspect {

namespace {

// Parses a manifest, finds a unit's row by the base name of its file and turns a column into order
// keys. libcsv delivers fields and line ends through two callbacks that collect them in a Reader;
// parse_manifest checks the collected lines afterwards. The lookups rely on the shape it leaves:
// every row is as long as the list of columns, and row_of holds indices into rows.
struct Reader {
    std::vector<std::vector<std::string>> lines;
    std::vector<std::string> line;
};

// The bytes are copied at once because libcsv reuses its field buffer for the next field.
void on_field(void* text, size_t size, void* data)
{
    static_cast<Reader*>(data)->line.emplace_back(static_cast<const char*>(text), size);
}

void on_line(int, void* data)
{
    Reader& r = *static_cast<Reader*>(data);
    r.lines.push_back(std::move(r.line));
    // A moved-from vector has no specified content, so it is cleared before the next line's fields
    // arrive.
    r.line.clear();
}

std::string base_name(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool number(const std::string& text, double& value)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    // The text must be consumed to its end: "2024-05-01" stops at the first dash and is no number.
    // value is written even when the result is false.
    return *end == '\0';
}

} // namespace

bool parse_manifest(const std::string& text, Manifest& manifest, std::string& error)
{
    csv_parser parser;
    if (csv_init(&parser, CSV_STRICT | CSV_STRICT_FINI | CSV_APPEND_NULL) != 0) {
        error = "cannot start the CSV reader";
        return false;
    }
    Reader reader;
    // csv_parse returns fewer bytes than it was given when it hits an error. csv_fini delivers a
    // last line that has no line break and, with CSV_STRICT_FINI, fails on a quote left open.
    const bool read = csv_parse(&parser, text.data(), text.size(), on_field, on_line, &reader) == text.size() &&
                      csv_fini(&parser, on_field, on_line, &reader) == 0;
    if (!read) {
        error = std::string("not CSV: ") + csv_strerror(csv_error(&parser));
        csv_free(&parser);
        return false;
    }
    csv_free(&parser);
    if (reader.lines.empty()) {
        error = "no header line";
        return false;
    }
    const std::vector<std::string>& header = reader.lines[0];
    const auto file_column = std::find(header.begin(), header.end(), "file");
    if (file_column == header.end()) {
        error = "no column \"file\" in the header line";
        return false;
    }
    const auto file_at = static_cast<size_t>(file_column - header.begin());
    // Filled apart from the caller's manifest, which stays untouched when a later row is refused.
    Manifest parsed;
    for (size_t c = 0; c < header.size(); ++c)
        if (c != file_at)
            parsed.columns.push_back(header[c]);
    for (size_t l = 1; l < reader.lines.size(); ++l) {
        const std::vector<std::string>& fields = reader.lines[l];
        if (fields.size() != header.size()) {
            // The header counts as row 1, hence l + 1. Blank lines are skipped by libcsv and not
            // counted, so this can differ from the line in an editor.
            error = format("row %zu has %zu fields, the header %zu", l + 1, fields.size(), header.size());
            return false;
        }
        const std::string name = base_name(fields[file_at]);
        // The index is taken before the row is appended below, so it is the row's own. "a/u1" and
        // "b/u1" share a base name and count as the same file.
        if (!parsed.row_of.emplace(name, parsed.rows.size()).second) {
            error = format("row %zu names %s again", l + 1, name.c_str());
            return false;
        }
        std::vector<std::string> row;
        for (size_t c = 0; c < fields.size(); ++c)
            if (c != file_at)
                row.push_back(fields[c]);
        parsed.rows.push_back(std::move(row));
    }
    manifest = std::move(parsed);
    return true;
}

const std::vector<std::string>* manifest_row(const Manifest& manifest, const std::string& file)
{
    const auto found = manifest.row_of.find(base_name(file));
    // The pointer leads into manifest.rows and holds only as long as those rows are not changed.
    return found == manifest.row_of.end() ? nullptr : &manifest.rows[found->second];
}

bool manifest_order(const Manifest& manifest, const std::string& column, std::vector<double>& key_of_row)
{
    const auto at = std::find(manifest.columns.begin(), manifest.columns.end(), column);
    if (at == manifest.columns.end())
        return false;
    const auto c = static_cast<size_t>(at - manifest.columns.begin());
    key_of_row.assign(manifest.rows.size(), 0);
    bool numeric = true;
    // Stops at the first value that is no number, an empty one included; the keys written so far
    // are then all replaced by ranks.
    for (size_t r = 0; r < manifest.rows.size() && numeric; ++r)
        numeric = number(manifest.rows[r][c], key_of_row[r]);
    if (numeric)
        return true;
    // The map sorts the distinct values as text, and equal values share a rank. One word among
    // numbers switches the whole column: "9", "10", "x" sort as "10", "9", "x" and get the keys 1,
    // 0, 2.
    std::map<std::string, double> rank;
    for (const std::vector<std::string>& row : manifest.rows)
        rank.emplace(row[c], 0);
    double next = 0;
    for (auto& entry : rank)
        entry.second = next++;
    for (size_t r = 0; r < manifest.rows.size(); ++r)
        key_of_row[r] = rank[manifest.rows[r][c]];
    return true;
}

} // namespace zandrel_inspect
