// SPDX-License-Identifier: Apache-2.0
#include "files/temporary_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace zandrel_inspect {

std::FILE* unnamed_temporary_file()
{
    const char* folder = std::getenv("TMPDIR");
    if (folder == nullptr || *folder == '\0')
        folder = "/tmp";
    const int fd = open(folder, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0)
        // A file system without unnamed files: a named one, unlinked at once.
        return errno == EOPNOTSUPP || errno == EISDIR ? std::tmpfile() : nullptr;
    std::FILE* file = fdopen(fd, "w+b");
    if (file == nullptr) {
        const int saved = errno;
        close(fd);
        errno = saved;
    }
    return file;
}

} // namespace zandrel_inspect
