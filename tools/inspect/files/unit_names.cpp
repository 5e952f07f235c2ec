// SPDX-License-Identifier: Apache-2.0
#include "files/unit_names.h"

#include <algorithm>
#include <functional>
#include <string_view>

#include "text/message_text.h"

namespace zandrel_inspect {

namespace {

// A unit's page is its name and this, beside the folder of its name.

std::string plain_name(const std::string& input)
{
    if (input == "-")
        return "stdin";
    const size_t slash = input.find_last_of('/');
    std::string name = slash == std::string::npos ? input : input.substr(slash + 1);
    return name.empty() || name == "." || name == ".." ? "unit" : name;
}

// At most `bytes` bytes, never ending inside a UTF-8 sequence.
std::string cut(const std::string& name, size_t bytes)
{
    if (name.size() <= bytes)
        return name;
    size_t end = bytes;
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80)
        --end;
    return name.substr(0, end);
}

} // namespace

std::string file_name_part(const std::string& text, size_t max_bytes)
{
    // A name that is UTF-8 throughout can be written in JSON and HTML as it is.
    std::string name = with_stray_bytes_as(text, '_');
    for (char& c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '_';
    return cut(name, max_bytes);
}

void UnitNamer::reserve(size_t names)
{
    names_.reserve(names);
    index_.reserve(names);
}

bool UnitNamer::insert(const std::string& name)
{
    const uint32_t hash = static_cast<uint32_t>(std::hash<std::string_view>()(name));
    if (index_.find_or_add(hash, static_cast<uint32_t>(names_.size()),
                           [&](uint32_t k) { return names_.view(k) == name; }))
        return false;
    names_.push_back(name);
    return true;
}

std::string UnitNamer::name(const std::string& input)
{
    const std::string plain = file_name_part(plain_name(input), max_bytes_);
    std::string chosen = plain;
    for (unsigned n = 2; !insert(chosen); ++n) {
        const std::string suffix = "-" + std::to_string(n);
        chosen = cut(plain, max_bytes_ - std::min(max_bytes_, suffix.size())) + suffix;
    }
    return chosen;
}

std::vector<std::string> unit_file_names(const std::vector<std::string>& inputs, size_t max_bytes)
{
    UnitNamer namer(max_bytes);
    std::vector<std::string> names;
    for (const std::string& input : inputs)
        names.push_back(namer.name(input));
    return names;
}

} // namespace zandrel_inspect
