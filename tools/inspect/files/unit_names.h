// The names a run's per-unit files are built from (pictures: NAME-unit-
// mesh.png and the others; a report's unit page NAME.html beside the folder
// NAME of its pictures), one per input and never two alike.
//
// A name is the input's whole file name, extension included ("a.bin",
// "a.hex"), so inputs that differ only in the extension keep apart; standard
// input ("-") is "stdin", a name without letters "unit". Control characters
// and bytes that are not UTF-8 become '_'. Inputs of one file name from different folders get "-2",
// "-3", ... in the order given, skipping every name another input has, so
// "a.bin", "x/a.bin" and "a.bin-2" give "a.bin", "a.bin-3", "a.bin-2". A
// name that is another's followed by ".html" gets a suffix the same way
// ("a.bin" and "a.bin.html" give "a.bin" and "a.bin.html-2"), so that no
// unit's page is another unit's folder. A name is cut to max_bytes (before
// the suffix, at a UTF-8 character boundary), so that the longest file built
// from it still fits NAME_MAX.
#ifndef ZANDREL_INSPECT_FILES_UNIT_NAMES_H
#define ZANDREL_INSPECT_FILES_UNIT_NAMES_H

#include <cstddef>
#include <string>
#include <vector>

namespace zandrel_inspect {

std::vector<std::string> unit_file_names(const std::vector<std::string>& inputs, size_t max_bytes);

// Text made fit for a part of a file name: control characters and bytes
// that are not UTF-8 become '_',
// and it is cut to max_bytes at a UTF-8 character boundary.
std::string file_name_part(const std::string& text, size_t max_bytes);

} // namespace zandrel_inspect

#endif
