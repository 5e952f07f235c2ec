// The inputs of a lot, handed out one at a time so that a list of 10^5
// paths is never held whole: image paths as given, folders walked
// recursively in sorted order (regular files only), then the paths of
// --files-from (one a line, empty lines skipped, "-" for standard input;
// folders in it walked too). "-" among the given paths stands for one image
// on standard input; in a list it is a file name like any other.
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

class InputList {
public:
    // False with a one-line reason when the list cannot be made (an
    // unreadable --files-from, standard input asked for twice).
    bool open(const std::vector<std::string>& given, const std::string& files_from, std::string& error);
    // The next input; false at the end, or on an error (then error() is set).
    bool next(std::string& path);
    const std::string& error() const { return error_; }
    // "-" is among the given paths.
    bool wants_stdin_image() const { return stdin_image_; }
    // The number of inputs when it is known before the run (no list on
    // standard input).
    std::optional<size_t> count() const { return count_; }

private:
    bool expand(const std::string& path); // folders into pending_
    std::deque<std::string> pending_;
    std::ifstream file_;
    std::istream* list_ = nullptr;
    std::string list_name_;
    std::string error_;
    bool stdin_image_ = false;
    std::optional<size_t> count_;
};

} // namespace zandrel_inspect

#endif
