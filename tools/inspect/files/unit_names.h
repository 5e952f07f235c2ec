// The names a run's per-unit files are built from (pictures today: NAME-
// unit-mesh.png and the others), one per input and never two alike.
//
// A name is the input's whole file name, extension included ("a.bin",
// "a.hex"), so inputs that differ only in the extension keep apart; standard
// input ("-") is "stdin", a name without letters "unit". Control characters
// become '_'. Inputs of one file name from different folders get "-2",
// "-3", ... in the order given, skipping every name another input has, so
// "a.bin", "x/a.bin" and "a.bin-2" give "a.bin", "a.bin-3", "a.bin-2".
// A name is cut to max_bytes (before the suffix, at a UTF-8 character
// boundary), so that the longest file built from it still fits NAME_MAX.
#ifndef ZANDREL_INSPECT_FILES_UNIT_NAMES_H
#define ZANDREL_INSPECT_FILES_UNIT_NAMES_H

#include <cstddef>
#include <string>
#include <vector>

namespace zandrel_inspect {

std::vector<std::string> unit_file_names(const std::vector<std::string>& inputs, size_t max_bytes);

} // namespace zandrel_inspect

#endif
