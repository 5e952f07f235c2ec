// SPDX-License-Identifier: Apache-2.0
// A reader of Soong's Android.bp files, enough for the comparison with the
// CMake build: modules ("type { name: value, ... }") whose values are
// strings, booleans, integers, lists and maps, with // and /* */ comments and
// trailing commas. Variables and the + operator are not read: the file is
// meant to spell every list out, so that the comparison sees what Soong sees.
#pragma once

#include <string>
#include <utility>
#include <vector>

struct BlueprintValue {
    enum class Kind { String, Bool, Integer, List, Map };
    Kind kind = Kind::String;
    std::string text; // a string's contents, "true"/"false", the integer's digits
    std::vector<BlueprintValue> items;                          // a list
    std::vector<std::pair<std::string, BlueprintValue>> fields; // a map
};

struct BlueprintModule {
    std::string type; // "cc_library_shared"
    int line = 0;
    std::vector<std::pair<std::string, BlueprintValue>> fields;

    // A name may be a path through maps: "arch.arm.cflags".
    const BlueprintValue* find(const std::string& name) const;
    // The strings of a list, or of one string value; empty when absent.
    std::vector<std::string> strings(const std::string& name) const;
};

struct BlueprintFile {
    std::vector<BlueprintModule> modules;
    std::string error; // "line N: what", empty when the whole text was read

    // The module whose "name" is `name`, or null.
    const BlueprintModule* module_named(const std::string& name) const;
};

BlueprintFile read_blueprint(const std::string& text);
