// Error lines stay one line: a path that holds a control character (a
// newline, a tab, an escape) is shown quoted with C escapes, "a\nb"; any
// other path is shown as it is.
#ifndef ZANDREL_INSPECT_TEXT_MESSAGE_TEXT_H
#define ZANDREL_INSPECT_TEXT_MESSAGE_TEXT_H

#include <string>

namespace zandrel_inspect {

// The path as messages show it; "-" is standard input or output to the
// caller and is shown as given.
std::string shown_path(const std::string& path);

// The text with every control character escaped (\n, \t, \r, \\ only where
// needed, \xHH otherwise), for the last guard before a line is printed.
std::string one_line(const std::string& text);

} // namespace zandrel_inspect

#endif
