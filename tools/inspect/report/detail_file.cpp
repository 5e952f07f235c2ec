#include "report/detail_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "files/cleanup_registry.h"
#include "text/message_text.h"

namespace zandrel_inspect {

namespace {

std::string errno_text()
{
    return std::strerror(errno);
}

bool write_all(int fd, const std::string& content)
{
    size_t done = 0;
    while (done < content.size()) {
        const ssize_t n = write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

} // namespace

bool write_detail_file(const std::string& path, const std::string& content, std::string& error)
{
    const size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
    std::string temp = folder + "/.zandrel-inspect-XXXXXX";
    std::vector<char> name(temp.begin(), temp.end());
    name.push_back('\0');
    const int fd = mkstemp(name.data());
    if (fd < 0) {
        error = shown_path(path) + ": cannot write: " + errno_text();
        return false;
    }
    temp = name.data();
    CleanupEntry* cleanup = register_temporary_file(temp);
    // mkstemp makes the file 0600; a detail file is as readable as any output.
    const mode_t mask = umask(0);
    umask(mask);
    bool ok = fchmod(fd, 0666 & ~mask) == 0 && write_all(fd, content);
    if (!ok)
        error = shown_path(path) + ": cannot write: " + errno_text();
    if (close(fd) != 0 && ok) {
        ok = false;
        error = shown_path(path) + ": cannot write: " + errno_text();
    }
    if (ok && std::rename(temp.c_str(), path.c_str()) != 0) {
        ok = false;
        error = shown_path(path) + ": cannot rename into place: " + errno_text();
    }
    if (!ok)
        unlink(temp.c_str());
    release_cleanup(cleanup);
    return ok;
}

} // namespace zandrel_inspect
