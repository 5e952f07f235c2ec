// SPDX-License-Identifier: Apache-2.0
// printf into a std::string of whatever length the text needs, and the
// number formats shared by the text report and the summary.
#ifndef ZANDREL_INSPECT_TEXT_TEXT_FORMAT_H
#define ZANDREL_INSPECT_TEXT_TEXT_FORMAT_H

#include <string>

namespace zandrel_inspect {

std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Fixed decimals, or "inf", "-inf", "nan".
std::string number_text(double value, int decimals);

} // namespace zandrel_inspect

#endif
