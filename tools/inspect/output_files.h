// Output files that appear whole or not at all: each is written to a
// temporary file beside its final name and renamed into place only when
// every output of the run has been written.
#ifndef ZANDREL_TOOLS_OUTPUT_FILES_H
#define ZANDREL_TOOLS_OUTPUT_FILES_H

#include <cstdint>
#include <string>
#include <vector>

namespace zandrel_inspect {

// Reads a whole regular file of at most max_bytes. On failure returns false
// with a one-line reason (without the path).
bool read_file(const std::string& path, size_t max_bytes, std::vector<uint8_t>& bytes, std::string& error);

// Makes sure `path` is a folder that can be written, creating it (and its
// parents) when missing; `created` names the folders made, deepest last.
bool prepare_folder(const std::string& path, std::vector<std::string>& created, std::string& error);

// Prepares the folder a file goes to as prepare_folder() does, and makes
// sure the file's name is not taken by a folder.
bool prepare_file_place(const std::string& path, std::vector<std::string>& created, std::string& error);

class StagedOutputs {
public:
    StagedOutputs() = default;
    StagedOutputs(const StagedOutputs&) = delete;
    StagedOutputs& operator=(const StagedOutputs&) = delete;
    ~StagedOutputs() { discard(); }

    bool stage_bytes(const std::string& path, const std::string& content, std::string& error);
    // Renames every staged file into place.
    bool commit(std::string& error);
    // Removes every staged temporary file, and the folders made for them.
    void discard();
    // Folders made for this run, removed again (deepest first) on discard.
    void remove_folders_on_discard(const std::vector<std::string>& folders)
    {
        folders_.insert(folders_.end(), folders.begin(), folders.end());
    }
    const std::vector<std::string>& committed() const { return committed_; }

private:
    struct Entry {
        std::string temp;
        std::string path;
    };
    bool open_temp(const std::string& path, int& fd, std::string& temp, std::string& error);

    std::vector<Entry> entries_;
    std::vector<std::string> folders_;
    std::vector<std::string> committed_;
};

} // namespace zandrel_inspect

#endif
