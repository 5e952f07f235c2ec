// The plug-in's log lines, as the tool receives them.
//
// The executable defines __android_log_print itself and exports it (it is
// linked with ENABLE_EXPORTS), so when the dynamic linker binds the
// plug-in's import it finds the executable's definition before liblog's:
// every line the plug-in writes arrives here, in order, with its priority,
// tag and formatted text.
#ifndef ZANDREL_TOOLS_LOG_CAPTURE_H
#define ZANDREL_TOOLS_LOG_CAPTURE_H

#include <string>
#include <vector>

namespace zandrel_inspect {

struct LogLine {
    int priority;
    std::string tag;
    std::string text; // as formatted, trailing newline included
};

// Lines received since the last clear_log(). Thread-safe.
std::vector<LogLine> captured_log();
void clear_log();

// The line as `adb logcat` shows it, without time and process columns:
// "E ovrada-sensor: zandrel_get_calibration_items:570 manufacturer->id = 0x4F"
// (priority letter, tag, text without its newline).
std::string logcat_line(const LogLine& line);

} // namespace zandrel_inspect

#endif
