// SPDX-License-Identifier: Apache-2.0
// Little-endian values in byte arrays.
//
// The EEPROM image is a byte array from the module; values are assembled
// byte by byte, so neither the host's alignment nor its byte order matters.
// The plug-in only reads; the writers serve the tools, tests and fuzzers
// that build images and records.
#ifndef ZANDREL_COMMON_LE_BYTES_H
#define ZANDREL_COMMON_LE_BYTES_H

#include <stdint.h>

namespace zandrel {

inline uint16_t read_le16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

inline uint32_t read_le32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

inline void write_le16(uint8_t* p, uint16_t value)
{
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
}

inline void write_le32(uint8_t* p, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(value >> (8 * i));
}

} // namespace zandrel

#endif
