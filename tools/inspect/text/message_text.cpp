#include "text/message_text.h"

#include <cstdio>

namespace zandrel_inspect {

namespace {

bool is_control(unsigned char c)
{
    return c < 0x20 || c == 0x7F;
}

bool has_control(const std::string& text)
{
    for (unsigned char c : text)
        if (is_control(c))
            return true;
    return false;
}

// Control characters as C escapes; `quoted` also escapes the backslash and
// the double quote, which then delimit the text.
std::string escaped(const std::string& text, bool quoted)
{
    std::string out;
    for (unsigned char c : text) {
        switch (c) {
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        case '\\':
        case '"':
            if (quoted)
                out += '\\';
            out += static_cast<char>(c);
            break;
        default:
            if (is_control(c)) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\x%02X", c);
                out += buf;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out;
}

} // namespace

std::string shown_path(const std::string& path)
{
    return has_control(path) ? "\"" + escaped(path, true) + "\"" : path;
}

std::string one_line(const std::string& text)
{
    return has_control(text) ? escaped(text, false) : text;
}

} // namespace zandrel_inspect
