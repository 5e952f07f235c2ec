// SPDX-License-Identifier: Apache-2.0
#include "report/json_names.h"

#include "text/message_text.h"

namespace zandrel_inspect {

// Stores names and dumps documents that may hold stray bytes. The name goes in unchanged; U+FFFD
// appears only when the document is dumped.
void set_name(nlohmann::ordered_json& object, const std::string& key, const std::string& name)
{
    object[key] = name;
    if (is_utf8(name))
        return;
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : name) {
        hex += kHex[c >> 4];
        hex += kHex[c & 15];
    }
    object[key + "_bytes"] = hex;
}

std::string json_text(const nlohmann::ordered_json& document, int indent)
{
    // With the library's default strict handler, a stray byte would throw here.
    return document.dump(indent, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

} // namespace zandrel_inspect
