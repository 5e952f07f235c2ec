// SPDX-License-Identifier: Apache-2.0
#include "input/read_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zandrel_inspect {

namespace {

std::string errno_text()
{
    // errno is read at the moment of the call, so this must come before any other library call
    // that could change it.
    return std::strerror(errno);
}

// Why a file that is not regular is not read.
std::string refusal(mode_t mode)
{
    if (S_ISDIR(mode))
        return "is a folder, not a file";
    const char* kind = S_ISFIFO(mode)  ? "a FIFO"
                       : S_ISCHR(mode) ? "a character device"
                       : S_ISBLK(mode) ? "a block device"
                       : S_ISSOCK(mode) ? "a socket"
                                        : "not a regular file";
    return std::string("is ") + kind + ", not a regular file; give it as standard input (-) to read it";
}

// Gathers the input in chunks until read() gives 0, the end. On failure the bytes read so far stay
// in `bytes`, so a caller must go by the result and not by the buffer.
bool read_all(int fd, size_t max_bytes, std::vector<uint8_t>& bytes, std::string& error)
{
    bytes.clear();
    uint8_t buf[65536];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0) {
            // A signal came before any data was read: nothing is lost by asking again.
            if (errno == EINTR)
                continue;
            error = "cannot read: " + errno_text();
            return false;
        }
        if (n == 0)
            return true;
        // Tested before the insert, so `bytes` never grows past the limit and an endless stream
        // stops here. With a limit of 10 and 8 bytes held, 2 more are taken and 3 are refused.
        if (bytes.size() + static_cast<size_t>(n) > max_bytes) {
            error = "is larger than " + std::to_string(max_bytes) + " bytes";
            return false;
        }
        bytes.insert(bytes.end(), buf, buf + n);
    }
}

} // namespace

bool read_input(const std::string& path, size_t max_bytes, std::vector<uint8_t>& bytes, std::string& error)
{
    // Standard input skips the file type checks below, so a pipe or a device can be read this way.
    if (path == "-")
        return read_all(STDIN_FILENO, max_bytes, bytes, error);
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        error = "cannot open: " + errno_text();
        // A link whose target is gone says so, with the target.
        char target[4096];
        ssize_t n = 0;
        // lstat() looks at the link itself, where stat() followed it. readlink() writes no
        // terminating NUL, so the text is built from its count.
        if (errno == ENOENT && lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode) &&
            (n = readlink(path.c_str(), target, sizeof target - 1)) > 0)
            error = "is a symbolic link to '" + std::string(target, static_cast<size_t>(n)) + "', which does not exist";
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        error = refusal(st.st_mode);
        return false;
    }
    // Non-blocking, so that a file swapped for a FIFO since the check cannot
    // hang the open; checked again on the descriptor itself.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot open: " + errno_text();
        return false;
    }
    // Each path from here on reaches close(), and the reason is put together before it, since
    // close() may change errno.
    bool ok = false;
    if (fstat(fd, &st) != 0)
        error = "cannot read: " + errno_text();
    else if (!S_ISREG(st.st_mode))
        error = refusal(st.st_mode);
    else
        ok = read_all(fd, max_bytes, bytes, error);
    close(fd);
    return ok;
}

} // namespace zandrel_inspect
