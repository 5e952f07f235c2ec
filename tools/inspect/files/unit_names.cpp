#include "files/unit_names.h"

#include <algorithm>
#include <set>

namespace zandrel_inspect {

namespace {

std::string plain_name(const std::string& input)
{
    if (input == "-")
        return "stdin";
    const size_t slash = input.find_last_of('/');
    std::string name = slash == std::string::npos ? input : input.substr(slash + 1);
    for (char& c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '_';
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

std::vector<std::string> unit_file_names(const std::vector<std::string>& inputs, size_t max_bytes)
{
    std::vector<std::string> plain;
    std::set<std::string> taken;
    for (const std::string& input : inputs) {
        plain.push_back(plain_name(input));
        taken.insert(cut(plain.back(), max_bytes));
    }
    std::set<std::string> used;
    std::vector<std::string> names;
    for (const std::string& name : plain) {
        std::string chosen = cut(name, max_bytes);
        if (!used.insert(chosen).second) {
            for (unsigned n = 2;; ++n) {
                const std::string suffix = "-" + std::to_string(n);
                chosen = cut(name, max_bytes - std::min(max_bytes, suffix.size())) + suffix;
                if (taken.count(chosen) == 0 && used.count(chosen) == 0)
                    break;
            }
            taken.insert(chosen);
            used.insert(chosen);
        }
        names.push_back(chosen);
    }
    return names;
}

} // namespace zandrel_inspect
