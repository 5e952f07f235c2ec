#include "files/unit_names.h"

#include <algorithm>
#include <set>

#include "text/message_text.h"

namespace zandrel_inspect {

namespace {

// A unit's page is its name and this, beside the folder of its name.
const std::string kPageExtension = ".html";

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

bool ends_with_page_extension(const std::string& name)
{
    return name.size() > kPageExtension.size() &&
           name.compare(name.size() - kPageExtension.size(), kPageExtension.size(), kPageExtension) == 0;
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

std::vector<std::string> unit_file_names(const std::vector<std::string>& inputs, size_t max_bytes)
{
    std::vector<std::string> plain;
    std::set<std::string> taken;
    for (const std::string& input : inputs) {
        plain.push_back(file_name_part(plain_name(input), max_bytes));
        taken.insert(plain.back());
    }
    // The name whose page would be another's folder yields, whichever comes first.
    auto page_clash = [&taken](const std::string& name) {
        return ends_with_page_extension(name) && taken.count(name.substr(0, name.size() - kPageExtension.size())) > 0;
    };
    std::set<std::string> used;
    std::vector<std::string> names;
    for (const std::string& name : plain) {
        std::string chosen = name;
        if (used.count(chosen) > 0 || page_clash(chosen)) {
            for (unsigned n = 2;; ++n) {
                const std::string suffix = "-" + std::to_string(n);
                chosen = cut(name, max_bytes - std::min(max_bytes, suffix.size())) + suffix;
                if (taken.count(chosen) == 0 && used.count(chosen) == 0)
                    break;
            }
            taken.insert(chosen);
        }
        used.insert(chosen);
        names.push_back(chosen);
    }
    return names;
}

} // namespace zandrel_inspect
