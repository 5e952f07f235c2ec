// SPDX-License-Identifier: Apache-2.0
#include "records.h"

#include "common/le_bytes.h"

EepromImage& EepromImage::id(uint8_t maker_id)
{
    bytes_[EEPROM_MAKER_ID_OFFSET] = maker_id;
    return *this;
}

EepromImage& EepromImage::le16(size_t offset, uint16_t value)
{
    zandrel::write_le16(&bytes_[offset], value);
    return *this;
}

EepromImage& EepromImage::le32(size_t offset, uint32_t value)
{
    zandrel::write_le32(&bytes_[offset], value);
    return *this;
}

EepromImage& EepromImage::unit_wb(uint32_t v1, uint32_t v2, uint32_t v3)
{
    return le32(EEPROM_UNIT_WB1_OFFSET, v1).le32(EEPROM_UNIT_WB2_OFFSET, v2).le32(EEPROM_UNIT_WB3_OFFSET, v3);
}

EepromImage& EepromImage::golden_wb(uint32_t v1, uint32_t v2, uint32_t v3)
{
    return le32(EEPROM_GOLDEN_WB1_OFFSET, v1).le32(EEPROM_GOLDEN_WB2_OFFSET, v2).le32(EEPROM_GOLDEN_WB3_OFFSET, v3);
}
