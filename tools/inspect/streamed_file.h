// Output files written while the lot runs: rows are appended to a temporary
// file beside the final name, which is renamed into place when the run ends,
// so a file is never seen half written and memory does not grow with the
// lot. "-" writes to standard output instead.
//
// Every output goes through open_streamed / write_streamed /
// commit_streamed, so that moving them onto another writer is a change here.
#ifndef ZANDREL_TOOLS_STREAMED_FILE_H
#define ZANDREL_TOOLS_STREAMED_FILE_H

#include <cstdio>
#include <string>
#include <vector>

namespace zandrel_inspect {

struct StreamedFile {
    std::string path;
    std::string temp;
    std::FILE* file = nullptr;
    bool to_stdout = false;
    bool failed = false;
    std::string error;
};

// Creates the temporary file (and missing folders, recorded in `created`).
bool open_streamed(const std::string& path, StreamedFile& out, std::vector<std::string>& created, std::string& error);
// Appends; a failed write is remembered and reported by commit_streamed.
void write_streamed(StreamedFile& out, const std::string& text);
// Flushes, closes and renames into place. False with a one-line reason.
bool commit_streamed(StreamedFile& out, std::string& error);
// Removes the temporary file.
void discard_streamed(StreamedFile& out);

// Writes one whole file through a temporary file and a rename.
bool write_whole_file(const std::string& path, const std::string& content, std::string& error);

} // namespace zandrel_inspect

#endif
