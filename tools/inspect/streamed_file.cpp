/*
 * Builds each output in a temporary file next to its destination and puts it in place by rename,
 * with standard output as the one exception. open_streamed fills a StreamedFile, write_streamed
 * appends to it, and commit_streamed or discard_streamed ends it; both set `file` to null, which
 * marks it as closed. The first failed write sets `failed`, which turns later writes into no-ops
 * and makes the commit report that first reason.
 */
#include "streamed_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "output_files.h"

namespace zandrel_inspect {

namespace {

std::string errno_text()
{
    return std::strerror(errno);
}

bool open_temp_beside(const std::string& path, std::string& temp, std::FILE*& file, std::string& error)
{
    // The temporary name shares the destination's folder because rename cannot move a file across
    // file systems.
    temp = path + ".tmp-XXXXXX";
    // mkstemp replaces the X's in place, so it needs a writable, NUL-terminated copy.
    std::vector<char> name(temp.begin(), temp.end());
    name.push_back('\0');
    const int fd = mkstemp(name.data());
    if (fd < 0) {
        error = "cannot write: " + errno_text();
        return false;
    }
    temp = name.data();
    // mkstemp makes the file 0600; an output is as readable as any other.
    const mode_t mask = umask(0);
    // The mask can only be read by setting it, hence the immediate restore. A mask of 022 gives
    // the file mode 0644.
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    file = fdopen(fd, "wb");
    if (file == nullptr) {
        close(fd);
        unlink(temp.c_str());
        error = "cannot write: " + errno_text();
        return false;
    }
    return true;
}

} // namespace

bool open_streamed(const std::string& path, StreamedFile& out, std::vector<std::string>& created, std::string& error)
{
    out = StreamedFile();
    out.path = path;
    if (path == "-") {
        out.to_stdout = true;
        out.file = stdout;
        return true;
    }
    if (!prepare_file_place(path, created, error))
        return false;
    return open_temp_beside(path, out.temp, out.file, error);
}

void write_streamed(StreamedFile& out, const std::string& text)
{
    if (out.file == nullptr || out.failed)
        return;
    if (std::fwrite(text.data(), 1, text.size(), out.file) != text.size()) {
        out.failed = true;
        out.error = "cannot write: " + errno_text();
    }
}

bool commit_streamed(StreamedFile& out, std::string& error)
{
    if (out.file == nullptr)
        return true;
    if (out.to_stdout) {
        const bool ok = std::fflush(stdout) == 0 && !out.failed;
        out.file = nullptr;
        if (!ok)
            error = out.path + ": " + (out.failed ? out.error : "cannot write: " + errno_text());
        return ok;
    }
    // Flushing first brings out errors of text still held in the stdio buffer, before the rename
    // could publish a short file.
    bool ok = !out.failed && std::fflush(out.file) == 0;
    if (!ok && !out.failed)
        out.error = "cannot write: " + errno_text();
    // fclose runs even after a failure, to release the descriptor; its own error counts only when
    // nothing failed earlier.
    if (std::fclose(out.file) != 0 && ok) {
        ok = false;
        out.error = "cannot write: " + errno_text();
    }
    out.file = nullptr;
    if (ok && std::rename(out.temp.c_str(), out.path.c_str()) != 0) {
        ok = false;
        out.error = "cannot rename into place: " + errno_text();
    }
    // Up to here the final name is untouched, so a failure leaves any earlier file there as it
    // was.
    if (!ok) {
        unlink(out.temp.c_str());
        error = out.path + ": " + out.error;
    }
    return ok;
}

void discard_streamed(StreamedFile& out)
{
    if (out.file != nullptr && !out.to_stdout) {
        std::fclose(out.file);
        unlink(out.temp.c_str());
    }
    out.file = nullptr;
}

bool write_whole_file(const std::string& path, const std::string& content, std::string& error)
{
    StreamedFile out;
    out.path = path;
    // Skips prepare_file_place, so the folder must already exist, and "-" is an ordinary file name
    // here.
    if (!open_temp_beside(path, out.temp, out.file, error)) {
        error = path + ": " + error;
        return false;
    }
    write_streamed(out, content);
    return commit_streamed(out, error);
}

} // namespace zandrel_inspect
