// SPDX-License-Identifier: Apache-2.0
// The names a run's per-unit files are built from (pictures: NAME-unit-
// mesh.png and the others; a report's unit page NAME.html, its pictures
// inside it), one per input and never two alike.
//
// A name is the input's whole file name, extension included ("a.bin",
// "a.hex"), so inputs that differ only in the extension keep apart; standard
// input ("-") is "stdin", a name without letters "unit". Control characters
// and bytes that are not UTF-8 become '_'. Inputs of one file name from
// different folders get "-2", "-3", ... in the order given, skipping every
// name an input before it has, so "a.bin", "x/a.bin" and "a.bin-2" give
// "a.bin", "a.bin-2", "a.bin-2-2": names are given as the units come,
// before the lot's later inputs are known. A name is cut to max_bytes
// (before the suffix, at a UTF-8 character boundary), so that the longest
// file built from it still fits NAME_MAX.
#ifndef ZANDREL_INSPECT_FILES_UNIT_NAMES_H
#define ZANDREL_INSPECT_FILES_UNIT_NAMES_H

#include <cstddef>
#include <string>
#include <vector>

#include "text/index_table.h"
#include "text/text_blocks.h"

namespace zandrel_inspect {

// Names one input after another. The names given are kept for a whole lot
// in blocks of text and an index of them, which grows by doubling unless
// reserved: no allocation per name, so that naming on any thread leaves no
// small allocation behind on its heap.
class UnitNamer {
public:
    explicit UnitNamer(size_t max_bytes) : max_bytes_(max_bytes) {}
    // Room for this many names without the table growing.
    void reserve(size_t names);
    std::string name(const std::string& input);

private:
    // False when the name was given before.
    bool insert(const std::string& name);

    size_t max_bytes_;
    TextList names_;
    IndexTable index_;
};

std::vector<std::string> unit_file_names(const std::vector<std::string>& inputs, size_t max_bytes);

// Text made fit for a part of a file name: control characters and bytes
// that are not UTF-8 become '_',
// and it is cut to max_bytes at a UTF-8 character boundary.
std::string file_name_part(const std::string& text, size_t max_bytes);

} // namespace zandrel_inspect

#endif
