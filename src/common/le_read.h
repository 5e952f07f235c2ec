// Little-endian readers for the EEPROM image.
//
// The image is a byte array from the module; values are assembled byte by
// byte, so neither the host's alignment nor its byte order matters.
#ifndef ZANDREL_COMMON_LE_READ_H
#define ZANDREL_COMMON_LE_READ_H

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

} // namespace zandrel

#endif
