// SPDX-License-Identifier: Apache-2.0
// Replays inputs through a fuzz target without libFuzzer, so that any
// compiler, and the 32-bit ARM build under qemu-arm, runs the same checks
// over the committed corpus.
//
//   replay_<target> PATH... [--optional PATH...]
//
// Each PATH is a file or a directory of files; the paths after --optional
// may be missing (fuzz/regressions/<target> exists only once a fault has
// been found). Files are run in name order. A check that fails aborts
// inside the target; the program prints the file it was on first. It fails
// when a path cannot be read or when there is no input at all.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

bool read_file(const std::string& path, std::vector<uint8_t>& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

} // namespace

int main(int argc, char** argv)
{
    namespace fs = std::filesystem;
    if (argc < 2) {
        fprintf(stderr, "usage: %s PATH... [--optional PATH...]\n", argv[0]);
        return 2;
    }
    std::vector<std::string> files;
    bool optional = false;
    for (int i = 1; i < argc; ++i) {
        std::error_code ec;
        if (std::string(argv[i]) == "--optional") {
            optional = true;
        } else if (optional && !fs::exists(argv[i], ec)) {
            fprintf(stderr, "%s: absent, skipped\n", argv[i]);
        } else if (fs::is_directory(argv[i], ec)) {
            std::vector<std::string> found;
            for (const fs::directory_entry& entry : fs::directory_iterator(argv[i], ec))
                if (entry.is_regular_file(ec))
                    found.push_back(entry.path().string());
            if (ec) {
                fprintf(stderr, "%s: cannot list: %s\n", argv[i], ec.message().c_str());
                return 1;
            }
            std::sort(found.begin(), found.end());
            files.insert(files.end(), found.begin(), found.end());
        } else if (fs::is_regular_file(argv[i], ec)) {
            files.push_back(argv[i]);
        } else {
            fprintf(stderr, "%s: no such file or directory\n", argv[i]);
            return 1;
        }
    }
    if (files.empty()) {
        fprintf(stderr, "no input found\n");
        return 1;
    }

    std::vector<uint8_t> bytes;
    for (const std::string& file : files) {
        if (!read_file(file, bytes)) {
            fprintf(stderr, "%s: cannot read\n", file.c_str());
            return 1;
        }
        fprintf(stderr, "replay %s (%zu bytes)\n", file.c_str(), bytes.size());
        fflush(stderr);
        // An empty file still gets a valid pointer, as libFuzzer gives one.
        static const uint8_t kNothing = 0;
        LLVMFuzzerTestOneInput(bytes.empty() ? &kNothing : bytes.data(), bytes.size());
    }
    printf("replayed %zu inputs\n", files.size());
    return 0;
}
