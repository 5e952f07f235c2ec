// SPDX-License-Identifier: Apache-2.0
// The host's side of the log: every line the plug-in writes, captured in
// order with its priority, tag and formatted text.
//
// A program that compiles log_capture.cpp defines __android_log_print
// itself and exports it (link it with ENABLE_EXPORTS), so when the dynamic
// linker binds the plug-in's import it finds the program's definition
// before liblog's. Used by the tests and by the inspection tool.
#ifndef OVRADA_LOG_CAPTURE_H
#define OVRADA_LOG_CAPTURE_H

#include <string>
#include <vector>

struct LogLine {
    int priority;
    std::string tag;
    std::string text; // as formatted, trailing newline included
};

// While one of these is alive, lines logged on its thread go to its own
// list, and captured_log() / clear_captured_log() on that thread see only
// that list; without one, the global list is used. Lets several threads run
// camera starts at once, each reading its own lines. Not nestable.
class ThreadLogScope {
public:
    ThreadLogScope();
    ~ThreadLogScope();
    ThreadLogScope(const ThreadLogScope&) = delete;
    ThreadLogScope& operator=(const ThreadLogScope&) = delete;

private:
    std::vector<LogLine> lines_;
};

// Lines logged since the last clear. Thread-safe.
std::vector<LogLine> captured_log();
void clear_captured_log();

// Only the texts, for comparing whole sequences.
std::vector<std::string> captured_texts();

// The line as `adb logcat` shows it, without time and process columns:
// "E ovrada-sensor: zandrel_get_calibration_items:570 manufacturer->id = 0x4F"
// (priority letter, tag, text without its newline).
std::string logcat_line(const LogLine& line);

#endif
