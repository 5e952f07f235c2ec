// SPDX-License-Identifier: Apache-2.0
#include "text/csv_text.h"

#include <cmath>
#include <cstdio>

namespace zandrel_inspect {

std::string csv_field(const std::string& text)
{
    // Text without these characters is returned unchanged; otherwise a,"b becomes "a,""b".
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string out = "\"";
    for (char c : text) {
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + "\"";
}

namespace {

bool reads_as_formula(const std::string& text)
{
    return !text.empty() && std::string("=+-@\t\r").find(text[0]) != std::string::npos;
}

} // namespace

std::string csv_text(const std::string& text)
{
    // The apostrophe goes on before quoting, so it ends up inside the quotes as part of the field.
    return csv_field(reads_as_formula(text) ? "'" + text : text);
}

std::string csv_file(const std::string& file)
{
    // An absolute path begins with '/', which is no formula character, so "./" only meets relative
    // names.
    return csv_field(file != "-" && reads_as_formula(file) ? "./" + file : file);
}

std::string csv_number(double v)
{
    if (!std::isfinite(v))
        return "";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.9g", v);
    return buf;
}

} // namespace zandrel_inspect
