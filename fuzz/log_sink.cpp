// SPDX-License-Identifier: Apache-2.0
// Every line the plug-in logs goes to the Android log with priority 6 and
// the tag "ovrada-sensor", with a format that begins "%s:%d " and ends with
// a newline, and whose first two arguments are one of the plug-in's own
// names (an exported one, from the version script, or one of the two that
// the formatting's autofocus lines carry) and the line number. Lines with arguments of their own are
// formatted as well (so that a bad argument shows up under the sanitizers;
// the compiler checks the types against the format already), then checked
// and dropped.
#include "log_sink.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "fuzz_support.h"
#include "zandrel_exported_names.h"

namespace {

const char* const kNames[] = {
    ZANDREL_EXPORTED_NAMES,
    // The autofocus lines of the formatting name its two helpers.
    "zandrel_format_afdata",
    "zandrel_format_qorin_afdata",
};

unsigned g_lines;
unsigned g_rescale_failures;
int g_numbers[zfuzz::kLogKept];

bool known_name(const char* name)
{
    for (const char* known : kNames)
        if (strcmp(known, name) == 0)
            return true;
    return false;
}

} // namespace

extern "C" __attribute__((visibility("default"))) int __android_log_print(int prio, const char* tag,
                                                                          const char* fmt, ...)
{
    ZFUZZ_CHECK(prio == 6);
    ZFUZZ_CHECK(tag != nullptr && strcmp(tag, "ovrada-sensor") == 0);
    ZFUZZ_CHECK(fmt != nullptr && strncmp(fmt, "%s:%d ", 6) == 0);
    const size_t length = strlen(fmt);
    ZFUZZ_CHECK(fmt[length - 1] == '\n');

    va_list args;
    va_start(args, fmt);
    va_list copy;
    va_copy(copy, args);
    const char* name = va_arg(args, const char*);
    const int number = va_arg(args, int);
    va_end(args);
    ZFUZZ_CHECK(name != nullptr && known_name(name));
    ZFUZZ_CHECK(number > 0);
    int n = 1;
    if (strchr(fmt + 6, '%') != nullptr) {
        char text[512];
        n = vsnprintf(text, sizeof text, fmt, copy);
        ZFUZZ_CHECK(n > 0 && static_cast<size_t>(n) < sizeof text);
    }
    va_end(copy);

    if (g_lines < zfuzz::kLogKept)
        g_numbers[g_lines] = number;
    ++g_lines;
    if (number == 450 && strcmp(fmt, "%s:%d failed\n") == 0 && strcmp(name, "mesh_rolloff_V4_ScaleMesh_latest") == 0)
        ++g_rescale_failures;
    return n;
}

namespace zfuzz {

void log_sink_reset()
{
    g_lines = 0;
    g_rescale_failures = 0;
}

unsigned log_sink_lines()
{
    return g_lines;
}

int log_sink_line_number(unsigned i)
{
    return i < g_lines && i < kLogKept ? g_numbers[i] : -1;
}

unsigned log_sink_rescale_failures()
{
    return g_rescale_failures;
}

bool log_sink_lines_are(const int* numbers, unsigned count)
{
    if (g_lines != count || count > kLogKept)
        return false;
    for (unsigned i = 0; i < count; ++i)
        if (g_numbers[i] != numbers[i])
            return false;
    return true;
}

} // namespace zfuzz
