// SPDX-License-Identifier: Apache-2.0
#include "files/unit_names.h"

#include <algorithm>
#include <functional>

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
    size_t slots = 16;
    while (slots < 2 * names)
        slots *= 2;
    if (slots > slots_.size())
        rehash(slots);
}

void UnitNamer::rehash(size_t slots)
{
    std::vector<Slot> old(slots, Slot());
    old.swap(slots_);
    for (const Slot& s : old)
        if (s.at.block != ~0u) {
            size_t k = s.hash & (slots_.size() - 1);
            while (slots_[k].at.block != ~0u)
                k = (k + 1) & (slots_.size() - 1);
            slots_[k] = s;
        }
}

bool UnitNamer::insert(const std::string& name)
{
    if (2 * (used_ + 1) > slots_.size())
        rehash(std::max<size_t>(16, 2 * slots_.size()));
    const uint32_t hash = static_cast<uint32_t>(std::hash<std::string_view>()(name));
    size_t k = hash & (slots_.size() - 1);
    for (; slots_[k].at.block != ~0u; k = (k + 1) & (slots_.size() - 1))
        if (slots_[k].hash == hash && names_.text(slots_[k].at, 0) == name)
            return false;
    slots_[k].hash = hash;
    slots_[k].at = names_.append({name});
    ++used_;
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
