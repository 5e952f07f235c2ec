// SPDX-License-Identifier: Apache-2.0
#include "report/html_text.h"

#include <cctype>
#include <cstdio>

namespace zandrel_inspect {

namespace {

// Rewrites paths and SVG text by plain string scanning, with no parser.
void replace_all(std::string& text, const std::string& from, const std::string& to)
{
    // Moving on by the length of `to` skips the inserted text. It contains `from` itself, as in
    // id=" becoming id="p0-, and would otherwise match without end.
    for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
        text.replace(at, from.size(), to);
}

} // namespace

std::string url_path(const std::string& path)
{
    std::string out;
    for (unsigned char c : path) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
            out += static_cast<char>(c);
        } else {
            // Room for '%', two hex digits and the closing NUL.
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            out += buf;
        }
    }
    return out;
}

std::string inline_svg(const std::string& svg, const std::string& id_prefix)
{
    std::string out = svg;
    if (out.compare(0, 5, "<?xml") == 0) {
        const size_t end = out.find("?>");
        // A declaration with no end is left as it is.
        out.erase(0, end == std::string::npos ? 0 : end + 2);
    }
    replace_all(out, "id=\"", "id=\"" + id_prefix);
    replace_all(out, "url(#", "url(#" + id_prefix);
    replace_all(out, "href=\"#", "href=\"#" + id_prefix);
    return out;
}

} // namespace zandrel_inspect
