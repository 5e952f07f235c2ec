// SPDX-License-Identifier: Apache-2.0
#include "log_capture.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace {

// Formats each logged line and appends it to one of two lists: the calling thread's own while
// t_scope_lines is set, otherwise the global one under the mutex. Reading and clearing choose the
// same way, so a thread with a scope leaves the global lines alone. Its own list is reached
// through a thread-local pointer and takes no lock.
std::mutex g_mutex;
// The list of this thread's ThreadLogScope, if one is alive.
thread_local std::vector<LogLine>* t_scope_lines = nullptr;

std::vector<LogLine>& lines()
{
    static std::vector<LogLine> captured;
    return captured;
}

} // namespace

extern "C" __attribute__((visibility("default"))) int __android_log_print(int prio, const char* tag,
                                                                          const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    // The measuring pass uses up its argument list, so it gets a copy and args stays fresh for the
    // second pass.
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    // A formatting error gives n < 0; the line is still recorded, with empty text.
    std::string text(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    if (n > 0)
        std::vsnprintf(&text[0], text.size() + 1, fmt, args);
    va_end(args);

    if (t_scope_lines != nullptr) {
        t_scope_lines->push_back(LogLine{prio, tag ? tag : "", std::move(text)});
        return n;
    }
    std::lock_guard<std::mutex> lock(g_mutex);
    lines().push_back(LogLine{prio, tag ? tag : "", std::move(text)});
    return n;
}

ThreadLogScope::ThreadLogScope()
{
    t_scope_lines = &lines_;
}

ThreadLogScope::~ThreadLogScope()
{
    t_scope_lines = nullptr;
}

std::vector<LogLine> captured_log()
{
    if (t_scope_lines != nullptr)
        return *t_scope_lines;
    // The copy is made before the lock is released, so later logging cannot disturb the caller's
    // list.
    std::lock_guard<std::mutex> lock(g_mutex);
    return lines();
}

void clear_captured_log()
{
    if (t_scope_lines != nullptr) {
        t_scope_lines->clear();
        return;
    }
    std::lock_guard<std::mutex> lock(g_mutex);
    lines().clear();
}

std::vector<std::string> captured_texts()
{
    std::vector<std::string> texts;
    for (const LogLine& line : captured_log())
        texts.push_back(line.text);
    return texts;
}

std::string logcat_line(const LogLine& line)
{
    // Android's priorities: 2 VERBOSE .. 7 FATAL, 8 SILENT.
    static const char kLetters[] = "??VDIWEFS";
    // Priority 6 gives 'E'; 9 or -1 gives '?'.
    const char letter = line.priority >= 0 && line.priority <= 8 ? kLetters[line.priority] : '?';
    std::string text = line.text;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return std::string(1, letter) + " " + line.tag + ": " + text;
}
