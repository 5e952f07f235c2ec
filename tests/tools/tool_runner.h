// Running zandrel-inspect as a user would, and the files around it.
#ifndef ZANDREL_TESTS_TOOL_RUNNER_H
#define ZANDREL_TESTS_TOOL_RUNNER_H

#include <cstdint>
#include <string>
#include <vector>

#include "picture_decode.h"

struct ToolRun {
    int status = -1; // exit status; -1 when the tool did not exit normally
    std::string out;
    std::string err;
};

// Runs the built tool with these arguments (no shell involved).
ToolRun run_tool(const std::vector<std::string>& args);

// A fresh folder under the system's temporary folder, removed with its
// contents when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    // Every file and folder below the folder, as paths relative to it.
    std::vector<std::string> contents() const;

private:
    std::string path_;
};

std::vector<uint8_t> read_bytes(const std::string& path);
void write_bytes(const std::string& path, const std::vector<uint8_t>& bytes);
void write_text(const std::string& path, const std::string& text);

// The image as a hex text dump: 16 bytes a line behind an address column
// ("0000: 4f ff ...").
std::string hex_dump(const std::vector<uint8_t>& bytes);

DecodedPng decode_png(const std::string& path);

std::string sample_path(const std::string& name);

#endif
