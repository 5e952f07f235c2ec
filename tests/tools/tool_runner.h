// SPDX-License-Identifier: Apache-2.0
// Running zandrel-inspect as a user would, and the files around it.
#ifndef ZANDREL_TESTS_TOOL_RUNNER_H
#define ZANDREL_TESTS_TOOL_RUNNER_H

#include <sys/resource.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "picture_decode.h"

class TempDir;

struct ToolRun {
    int status = -1; // exit status; -1 when the tool did not exit normally
    int signal = 0;  // the signal that ended it, 0 when it exited
    bool timed_out = false;
    std::string out;
    std::string err;
};

// Where the tool's standard streams lead; empty: standard input is the
// test's own, standard output is captured.
struct ToolIo {
    std::string stdin_path;
    std::string stdout_path;
    std::string cwd; // the folder the tool runs in; empty: the test's own
    std::vector<std::pair<int, rlim_t>> limits; // setrlimit() resources and their soft limits
    int umask = -1;                             // -1: the test's own
};

// The tool running in a child process, its signal dispositions at their
// defaults whatever the test inherited.
class ToolProcess {
public:
    explicit ToolProcess(const std::vector<std::string>& args, const ToolIo& io = ToolIo());
    ~ToolProcess(); // a tool still running is killed
    ToolProcess(const ToolProcess&) = delete;
    ToolProcess& operator=(const ToolProcess&) = delete;
    int pid() const { return pid_; }
    // Waits for the end; a tool still running after timeout_seconds (a
    // hang, not a measure of speed) is killed and reported as timed out.
    ToolRun wait(int timeout_seconds = 120);

private:
    std::unique_ptr<TempDir> capture_;
    int pid_ = -1;
};

// Runs the built tool with these arguments (no shell involved).
ToolRun run_tool(const std::vector<std::string>& args, const ToolIo& io = ToolIo());

struct TerminalRun {
    int status = -1; // exit status; -1 when the tool did not exit normally
    std::string seen; // every byte the terminal received
};

// The tool with standard error, and standard output too when asked (else
// /dev/null), on a pseudo-terminal.
TerminalRun run_on_terminal(const std::vector<std::string>& args, bool stdout_on_terminal);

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
    // Those of them that are the tool's temporary files and staging folders.
    std::vector<std::string> leftovers() const;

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

// Arguments and expected texts of the tables: "@" stands for the test's
// folder, "#" for the samples folder.
std::string expand(std::string text, const TempDir& dir);
std::vector<std::string> expand(const std::vector<std::string>& texts, const TempDir& dir);

#endif
