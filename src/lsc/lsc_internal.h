// Lens-shading functions internal to the library.
#ifndef ZANDREL_LSC_INTERNAL_H
#define ZANDREL_LSC_INTERNAL_H

#include "zandrel_eeprom.h"

// Rescales the four planes of src into the first 130 entries of the planes of
// dst (plane 0, 1, 2, 3 in this order); neither header word is touched.
void zandrel_scale_rolloff_table(const rolloff_table* src, rolloff_table* dst, int32_t width, int32_t height);

#endif
