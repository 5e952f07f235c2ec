// SPDX-License-Identifier: Apache-2.0
// File names in JSON. A JSON string holds UTF-8, a file name any bytes but
// '/' and NUL. A name that is UTF-8 is written as it is; one that is not is
// written with every stray byte as U+FFFD (readable, and what a JSON reader
// accepts), and beside it, under the key with "_bytes" added, the name's
// exact bytes in lower-case hex, so that a script can still open the file:
//   "file": "caf\ufffd.bin", "file_bytes": "636166e92e62696e"
// Any other text (a message that quotes such a name) gets the U+FFFD only.
#ifndef ZANDREL_INSPECT_REPORT_JSON_NAMES_H
#define ZANDREL_INSPECT_REPORT_JSON_NAMES_H

#include <string>

#include <nlohmann/json.hpp>

namespace zandrel_inspect {

void set_name(nlohmann::ordered_json& object, const std::string& key, const std::string& name);

// The document as text, stray bytes in its strings as U+FFFD; indent as
// nlohmann's dump() takes it.
std::string json_text(const nlohmann::ordered_json& document, int indent);

} // namespace zandrel_inspect

#endif
