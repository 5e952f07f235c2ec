/* SPDX-License-Identifier: Apache-2.0 */
/*
 * Stand-in liblog: writes each line to standard error as logcat's brief
 * format shows it ("E/ovrada-sensor: text"). Test programs that need the
 * lines themselves define __android_log_print and so take precedence.
 */
#include <android/log.h>

#include <stdarg.h>
#include <stdio.h>

static char priority_letter(int prio)
{
    static const char kLetters[] = "??VDIWEFS";
    return (prio >= 0 && prio <= ANDROID_LOG_SILENT) ? kLetters[prio] : '?';
}

int __android_log_print(int prio, const char* tag, const char* fmt, ...)
{
    char text[1024];
    va_list args;
    va_start(args, fmt);
    int n = vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    if (n < 0)
        return n;
    /* The plug-in's formats end with a newline; logcat shows one per line. */
    size_t len = (size_t)n < sizeof text ? (size_t)n : sizeof text - 1;
    if (len > 0 && text[len - 1] == '\n')
        text[--len] = '\0';
    return fprintf(stderr, "%c/%s: %s\n", priority_letter(prio), tag ? tag : "", text);
}
