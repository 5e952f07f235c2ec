// SPDX-License-Identifier: Apache-2.0
#include "unit/sha256.h"

#include <openssl/evp.h>

namespace zandrel_inspect {

std::string sha256_hex(const void* bytes, size_t size)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // EVP_Digest hashes in one call and returns 1 on success. It sets length to 32 for SHA-256,
    // which gives 64 digits below.
    if (EVP_Digest(bytes, size, digest, &length, EVP_sha256(), nullptr) != 1)
        return "";
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned i = 0; i < length; ++i) {
        // High half first: the byte 0xA7 becomes "a7".
        out += kHex[digest[i] >> 4];
        out += kHex[digest[i] & 15];
    }
    return out;
}

} // namespace zandrel_inspect
