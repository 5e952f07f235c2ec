// SPDX-License-Identifier: Apache-2.0
#include "files/temporary_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace zandrel_inspect {

std::FILE* unnamed_temporary_file()
{
    // $TMPDIR first; /tmp where that is unset or cannot take the file, as
    // the tool's temporary files went to /tmp before it honoured TMPDIR.
    const char* folder = std::getenv("TMPDIR");
    int fd = folder != nullptr && *folder != '\0' ? open(folder, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600) : -1;
    if (fd < 0)
        fd = open("/tmp", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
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
