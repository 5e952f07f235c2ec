// SPDX-License-Identifier: Apache-2.0
// A file without a name for what the run keeps on disk instead of in memory
// until its end (the figures of a lot's summary, standard output's bytes
// until the commit): it vanishes with the process, whatever ends it, so no
// clean-up is needed.
#ifndef ZANDREL_INSPECT_FILES_TEMPORARY_FILE_H
#define ZANDREL_INSPECT_FILES_TEMPORARY_FILE_H

#include <cstdio>

namespace zandrel_inspect {

// Opened for reading and writing in $TMPDIR, else in /tmp, or null with
// errno.
std::FILE* unnamed_temporary_file();

} // namespace zandrel_inspect

#endif
