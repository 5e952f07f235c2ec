// SPDX-License-Identifier: Apache-2.0
// The plug-in's file is looked at before dlopen maps it: the dynamic linker
// trusts the headers and touches the mapped pages, so a truncated library
// would end the tool with SIGBUS instead of an error line, and a foreign one
// would give the linker's message only.
//
// Checked, in this order: the ELF magic; the class (32 or 64 bits), byte
// order and machine of this process; the type (a shared object); the
// program header table inside the file and of the expected entry size; the
// file bytes of every segment inside the file.
#ifndef ZANDREL_INSPECT_UNIT_PLUGIN_FILE_CHECK_H
#define ZANDREL_INSPECT_UNIT_PLUGIN_FILE_CHECK_H

#include <string>

namespace zandrel_inspect {

// On failure returns false with a one-line reason (without the path), e.g.
// "truncated: segment 3 ends at byte 17096, the file holds 4096 bytes".
bool check_plugin_file(const std::string& path, std::string& error);

} // namespace zandrel_inspect

#endif
