// SPDX-License-Identifier: Apache-2.0
// The text report of one camera start, for a person at a terminal.
#ifndef ZANDREL_INSPECT_REPORT_TEXT_REPORT_H
#define ZANDREL_INSPECT_REPORT_TEXT_REPORT_H

#include <string>

#include "unit/unit_result.h"

namespace zandrel_inspect {

std::string text_report(const UnitReport& unit);

// Where each of the nine autofocus words comes from, for a module of that
// kind ("EEPROM slot 1, byte 136, low 16 bits").
std::string af_word_source(int word, module_kind kind);

} // namespace zandrel_inspect

#endif
