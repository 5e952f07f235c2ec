// Captures every line the plug-in logs, in order.
//
// The test program defines __android_log_print itself; the dynamic linker
// finds the executable's definition before liblog's, so each line the
// plug-in writes arrives here with its priority, tag and formatted text.
#ifndef ZANDREL_TESTS_LOG_CAPTURE_H
#define ZANDREL_TESTS_LOG_CAPTURE_H

#include <string>
#include <vector>

struct LogLine {
    int priority;
    std::string tag;
    std::string text;
};

// Lines logged since the last clear. Thread-safe.
std::vector<LogLine> captured_log();
void clear_captured_log();

// Only the texts, for comparing whole sequences.
std::vector<std::string> captured_texts();

#endif
