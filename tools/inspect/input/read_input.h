// SPDX-License-Identifier: Apache-2.0
// Reading the tool's inputs: regular files, and standard input as "-".
//
// A FIFO, a device or a socket given by name is refused before it is read,
// so a wrong name can neither hang the tool (a FIFO nobody writes to) nor
// read a device without end; such a stream is read as standard input
// instead ("zandrel-inspect - < fifo"), which is then read to its end.
#ifndef ZANDREL_INSPECT_INPUT_READ_INPUT_H
#define ZANDREL_INSPECT_INPUT_READ_INPUT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zandrel_inspect {

// Reads the whole input of at most max_bytes. On failure returns false with
// a one-line reason (without the path).
bool read_input(const std::string& path, size_t max_bytes, std::vector<uint8_t>& bytes, std::string& error);

} // namespace zandrel_inspect

#endif
