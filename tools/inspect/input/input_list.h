// SPDX-License-Identifier: Apache-2.0
// The inputs of a lot, handed out one at a time so that a list of 10^5
// paths is never held whole: image paths as given, folders walked
// recursively in sorted order, then the paths of --files-from (one a line,
// empty lines skipped, "-" for standard input; folders in it walked too).
// "-" among the given paths stands for one image on standard input; a line
// "-" in a list is the file of that name (./-).
//
// Folders are walked as ripgrep walks them: files and folders whose name
// begins with '.' are skipped unless `hidden`; symbolic links to folders are
// not followed; each glob includes files that match it, or with a leading
// '!' excludes files and folders that match it; the last glob that matches
// decides, and when there are include globs a file that matches none is left
// out. A glob without '/' is matched against the name, one with '/' against
// the path below the folder given ('*' matching across '/'). Named files are
// always inputs, whatever the globs. Regular files and symbolic links to
// them are inputs; a dangling link is one too, so that it shows as an error
// unit instead of vanishing, and so is a folder that cannot be read.
#ifndef ZANDREL_INSPECT_INPUT_INPUT_LIST_H
#define ZANDREL_INSPECT_INPUT_INPUT_LIST_H

#include <deque>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace zandrel_inspect {

// The name standing for the image on standard input.
constexpr char kStdinName[] = "-";

// The longest line of a --files-from list: far beyond any path (PATH_MAX is
// 4096), so that a file that is no list (/dev/zero) ends with an error
// instead of filling memory.
constexpr size_t kMaxListLineBytes = 65536;

struct WalkRules {
    bool hidden = false;
    std::vector<std::string> globs;
};

struct InputItem {
    std::string path;
    // Found by walking a folder, not named: a file that is no EEPROM image
    // at all (a README, a picture) may be passed over.
    bool found_in_folder = false;
    // Set when the input is known bad before it is read (a folder that
    // cannot be walked).
    std::string error;
};

class InputList {
public:
    // False with a one-line reason when the list cannot be made (an
    // unreadable --files-from, standard input asked for twice).
    bool open(const std::vector<std::string>& given, const std::string& files_from, const WalkRules& rules,
              std::string& error);
    // The next input; false at the end, or on an error (then error() is set).
    bool next(InputItem& item);
    const std::string& error() const { return error_; }
    // "-" is among the given paths.
    bool wants_stdin_image() const { return stdin_image_; }
    // The number of inputs when it is known before the run (no list on
    // standard input).
    std::optional<size_t> count() const { return count_; }

private:
    bool expand(const std::string& path); // folders into pending_
    std::deque<InputItem> pending_;
    WalkRules rules_;
    std::ifstream file_;
    std::istream* list_ = nullptr;
    std::string list_name_;
    size_t list_line_ = 0;
    std::vector<char> line_buffer_;
    std::string error_;
    bool stdin_image_ = false;
    std::optional<size_t> count_;
};

} // namespace zandrel_inspect

#endif
