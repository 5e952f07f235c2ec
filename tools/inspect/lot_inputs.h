// The inputs of a lot: image paths as given, folders walked recursively in
// sorted order (regular files only, symbolic links to files followed, to
// folders not), paths read from --files-from (one a line, "-" for standard
// input), and "-" for one image on standard input.
#ifndef ZANDREL_TOOLS_LOT_INPUTS_H
#define ZANDREL_TOOLS_LOT_INPUTS_H

#include <string>
#include <vector>

namespace zandrel_inspect {

// The name standing for the image on standard input.
constexpr char kStdinName[] = "-";

// Expands `given` (paths, folders, "-") and the lines of `files_from` (empty:
// none) into the lot's inputs, in order. A path that does not exist stays in
// the list: it becomes a unit with status error. False with a one-line reason
// when the list itself cannot be made (an unreadable --files-from, a folder
// that cannot be walked, standard input asked for twice).
bool collect_inputs(const std::vector<std::string>& given, const std::string& files_from,
                    std::vector<std::string>& inputs, std::string& error);

} // namespace zandrel_inspect

#endif
