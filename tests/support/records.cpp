#include "records.h"

EepromImage& EepromImage::id(uint8_t maker_id)
{
    bytes_[EEPROM_MAKER_ID_OFFSET] = maker_id;
    return *this;
}

EepromImage& EepromImage::le16(size_t offset, uint16_t value)
{
    bytes_[offset] = static_cast<uint8_t>(value);
    bytes_[offset + 1] = static_cast<uint8_t>(value >> 8);
    return *this;
}

EepromImage& EepromImage::le32(size_t offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes_[offset + i] = static_cast<uint8_t>(value >> (8 * i));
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
