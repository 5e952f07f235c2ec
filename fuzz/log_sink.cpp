// Every line the plug-in logs goes to the Android log with priority 6 and
// the tag "ovrada-sensor", with a format that begins "%s:%d " and ends with
// a newline, and whose first two arguments are one of the plug-in's own
// function names and the line number. Lines with arguments of their own are
// formatted as well (so that a bad argument shows up under the sanitizers;
// the compiler checks the types against the format already), then checked
// and dropped.
#include "log_sink.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "fuzz_support.h"

namespace {

struct Name {
    const char* text;
    size_t length;
};

#define NAME(text) Name{text, sizeof(text) - 1}
const Name kNames[] = {
    NAME("zandrel_eeprom_open_lib"),
    NAME("zandrel_check_module_info"),
    NAME("zandrel_get_actuator_name"),
    NAME("zandrel_get_calibration_items"),
    NAME("zandrel_goldenmodulecalibration_type"),
    NAME("zandrel_format_calibration_data"),
    NAME("zandrel_format_afdata"),
    NAME("zandrel_format_qorin_afdata"),
    NAME("zandrel_autofocus_calibration"),
    NAME("mesh_rolloff_V4_ScaleMesh_latest"),
    NAME("zandrel_scale_rolloff_table"),
    NAME("zandrel_normalize_rolloff_table"),
    NAME("zandrel_lensshading_calibration"),
};
#undef NAME

unsigned g_lines;
unsigned g_rescale_failures;
int g_numbers[zfuzz::kLogKept];

bool known_name(const char* name)
{
    for (const Name& known : kNames) {
        size_t i = 0;
        while (i < known.length && known.text[i] == name[i])
            ++i;
        if (i == known.length && name[i] == '\0')
            return true;
    }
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
