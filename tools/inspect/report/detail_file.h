// The per-unit detail files of --detail. Each is written whole to a
// temporary file beside its name and renamed into place at once, so a file
// is never seen half written; they appear one by one as the units complete.
// They do not go through the run's OutputSet, which keeps a descriptor open
// per file until its commit: a lot of 10^5 units would exhaust them. The
// folder is made by the OutputSet, and a temporary file is removed on a
// signal like the set's own.
#ifndef ZANDREL_INSPECT_REPORT_DETAIL_FILE_H
#define ZANDREL_INSPECT_REPORT_DETAIL_FILE_H

#include <string>

namespace zandrel_inspect {

// False with a one-line reason that begins with the path.
bool write_detail_file(const std::string& path, const std::string& content, std::string& error);

} // namespace zandrel_inspect

#endif
