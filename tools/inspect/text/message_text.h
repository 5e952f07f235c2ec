// SPDX-License-Identifier: Apache-2.0
// Every text of a name that reaches a terminal goes through shown_path():
// error lines, the unit report's header, the lot summary's lines. A text
// that holds a control character (a newline, a tab, an escape, or one of
// the C1 controls U+0080..U+009F that some terminals obey too) or a byte
// that is not part of UTF-8 is shown quoted with C escapes, "a\nb",
// "\x1B]0;x\x07", "caf\xE9.bin"; any other text is shown as it is, so that
// an escape sequence in a file name never reaches the terminal raw.
#ifndef ZANDREL_INSPECT_TEXT_MESSAGE_TEXT_H
#define ZANDREL_INSPECT_TEXT_MESSAGE_TEXT_H

#include <string>

namespace zandrel_inspect {

// The path as messages show it; "-" is standard input or output to the
// caller and is shown as given.
std::string shown_path(const std::string& path);

// The text with every control character and every byte that is not UTF-8
// escaped (\n, \t, \r, \\ only where needed, \xHH otherwise), for the last
// guard before a line is printed.
std::string one_line(const std::string& text);

// A report of many lines for a terminal: line breaks and tabs stay, every
// other control character and stray byte is escaped as one_line() does, so
// that nothing a file or the plug-in's log holds can drive the terminal.
std::string terminal_text(const std::string& text);

// Whether the bytes are UTF-8 throughout (what JSON strings must hold).
bool is_utf8(const std::string& text);

// The text with every byte that is not part of UTF-8 replaced by `c`.
std::string with_stray_bytes_as(const std::string& text, char c);

} // namespace zandrel_inspect

#endif
