// SPDX-License-Identifier: Apache-2.0
// The EEPROM's fixed point: an unsigned integer with the scale 4095.
#ifndef ZANDREL_COMMON_FIXED_POINT_H
#define ZANDREL_COMMON_FIXED_POINT_H

#include <stdint.h>

#include "common/float_semantics.h"

namespace zandrel {

ZANDREL_FLOAT_CODE_BEGIN

constexpr float kFixedPointOne = 4095.0f;

// Converted to single precision first (a 32-bit value above 2^24 rounds to
// the nearest float), then divided in single precision: 4095 gives exactly
// 1.0, 8190 exactly 2.0, 0xFFFF gives 16.003662.
inline float fixed_to_float(uint32_t value)
{
    return static_cast<float>(value) / kFixedPointOne;
}

// A white-balance value stored as 0 (erased) or 0xFFFFFFFF (unprogrammed)
// is invalid.
inline bool wb_value_valid(uint32_t value)
{
    return value != 0x00000000u && value != 0xFFFFFFFFu;
}

ZANDREL_FLOAT_CODE_END

} // namespace zandrel

#endif
