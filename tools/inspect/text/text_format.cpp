// SPDX-License-Identifier: Apache-2.0
#include "text/text_format.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>

namespace zandrel_inspect {

std::string format(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    va_list copy;
    va_copy(copy, args);
    // Measuring uses up the argument list it is given, so it runs on the copy and leaves args for
    // the writing pass below.
    const int n = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    // A negative count, vsnprintf's sign of an error, gives an empty text.
    std::string text(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    if (n > 0)
        std::vsnprintf(&text[0], text.size() + 1, fmt, args);
    va_end(args);
    return text;
}

std::string number_text(double value, int decimals)
{
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value > 0 ? "inf" : "-inf";
    return format("%.*f", decimals, value);
}

} // namespace zandrel_inspect
