// SPDX-License-Identifier: Apache-2.0
// SHA-256 of bytes as lower-case hex (OpenSSL): the hash of an input in the rows
// and the hash of the limits in force.
#ifndef ZANDREL_INSPECT_UNIT_SHA256_H
#define ZANDREL_INSPECT_UNIT_SHA256_H

#include <cstddef>
#include <string>

namespace zandrel_inspect {

// Empty when the digest cannot be computed.
std::string sha256_hex(const void* bytes, size_t size);

} // namespace zandrel_inspect

#endif
