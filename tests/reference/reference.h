// SPDX-License-Identifier: Apache-2.0
// The plug-in's behaviour written out plainly from its description, for the
// tests and the fuzzers to check the plug-in against. It shares no code
// with the plug-in but the public headers: a rule coded twice the same
// wrong way would check nothing.
//
// Every function is pure: it reads its arguments (an EEPROM image of at
// least EEPROM_MIN_SIZE bytes where one is taken) and returns or fills in
// what the plug-in's operation should leave behind, for the host's paths
// (valid records, a complete image). What the plug-in does on paths the
// host never takes (a null image or record) is its own choice and is not
// described here.
#ifndef ZANDREL_TESTS_REFERENCE_H
#define ZANDREL_TESTS_REFERENCE_H

#include <stddef.h>
#include <stdint.h>

#include "zandrel_eeprom.h"

namespace reference {

// --- Fixed point and white-balance validity ---------------------------------

// The stored integer converted to single precision (a value above 2^24
// rounds), then divided by 4095.0 in single precision: 4095 is exactly 1.0.
float fixed_to_float(uint32_t stored);

// A white-balance value stored as 0 or 0xFFFFFFFF is invalid.
bool wb_value_valid(uint32_t stored);

// --- Module identification and the actuator name ------------------------------

// The actuator names as the host has them at the moment: the string it is
// configured with (what sensor_init_get_actuator_name returns) and the
// current values of QORIN_ACTUATOR and VELTA_ACTUATOR. Any of them may be
// null; a null name matches nothing.
struct ActuatorNames {
    const char* configured;
    const char* qorin;
    const char* velta;
};

// One of the five maker ids (0x4F, 0x44, 0x45: QORIN; 0x43, 0x53: VELTA):
// the id decides and the host is not asked for its actuator name.
bool maker_id_decides(uint8_t id);

// The id first, then the configured name compared whole, with QORIN's
// name before VELTA's.
module_kind module_kind_for(uint8_t id, const ActuatorNames& names);

// What the actuator-name operation hands out: the current variable of the
// module's maker, or null for an unsupported module.
const char* actuator_name_for(module_kind kind, const ActuatorNames& names);

// --- Item selection (slot 0) ---------------------------------------------------

// The longest sequence of line numbers one operation logs.
constexpr unsigned kMaxLines = 6;

struct LogLines {
    int numbers[kMaxLines];
    unsigned count;
};

struct Items {
    uint32_t items[CALIB_ITEM_COUNT];
    uint16_t af_module_id;  // written on every path (0 unless autofocus is offered)
    bool identifies;        // the module is identified (the vendor bit is set)
    LogLines lines;
};

// `kind` is what identification gives for the image's maker id (only used
// when the vendor bit is set).
Items calibration_items(uint8_t crc_flags, const uint8_t* eeprom, module_kind kind);

// GOLDEN_MODULE_CAL_EEPROM when bit 0x04 is set, else GOLDEN_MODULE_CAL_SOFTWARE.
golden_cal_source golden_source(uint8_t crc_flags);

// --- Formatting (slot 1) and the autofocus hook (slot 3) -------------------------

// The nine words of the autofocus record from af_module_id (word 0) to
// af_word8 (word 8), and which of them the formatting writes.
constexpr int kAutofocusWords = 9;

struct AutofocusWords {
    bool written[kAutofocusWords];
    uint16_t value[kAutofocusWords];
};

// By maker: both take the low 16 bits of slots 0 to 4 into words 1 to 5;
// VELTA slot 5 into word 6; QORIN the 16-bit words at 404 and 406 into
// words 7 and 8. An unsupported module gets none; word 0 is never written.
AutofocusWords autofocus_words(module_kind kind, const uint8_t* eeprom);

struct WhiteBalance {
    float ratio1;  // every entry of wb_ratio1
    float ratio2;  // every entry of wb_ratio2
    float ratio3;  // wb_ratio3
    bool golden_written;
    float golden1; // every entry of golden_wb1, from byte 644
    float golden2; // every entry of golden_wb2, from byte 652
    float golden3; // every entry of golden_wb3, from byte 648
};

WhiteBalance white_balance(uint8_t crc_flags, const uint8_t* eeprom);

// The formatting's lines with an autofocus record present or missing
// (af_tune_ptr null), and the autofocus hook's lines.
LogLines format_lines(module_kind kind, bool autofocus_record);
LogLines autofocus_hook_lines(module_kind kind);

// --- Lens shading (slot 5, the rescaler, the renormalisation) --------------------

// One 17 x 13 plane (221 entries) to the 13 x 10 mesh of the sensor mode
// (130 entries into dst). Sizes whose nodes leave the padded grid have
// their cells clamped to it: a coordinate before the first usable cell
// samples that cell at t = 0, one beyond the last at t = 1.
void rescale_plane(const float* src, float* dst, int32_t width, int32_t height);

// Entries 0 to 129 of the four planes scaled by 1 / m, m the smallest
// entry below 1.0 (ordered comparisons: NaN and +inf never become it).
void normalize_table(rolloff_table* table);

// The whole calibration on a copy of the host's lens-shading record
// (LSC_TUNE_MIN_SIZE bytes, any alignment), in place as the operation
// works: the golden table divided by 4095, the twelve rolloff tables
// corrected by golden / unit and renormalised.
void lens_shading_calibration(const uint8_t* eeprom, uint8_t* record, int32_t width, int32_t height);

} // namespace reference

#endif
