// SPDX-License-Identifier: Apache-2.0
// The input layout of fuzz_camera_start, in one place: the target decodes
// it and fuzz_make_seeds writes its seeds with it.
//
// Little-endian; reading past the end gives 0:
//
//   byte 0       crc_flags
//   byte 1       bits 0..4: null eeprom_buf, wb_golden_ptr, lsc_tune_ptr,
//                af_tune_ptr, name_out (kNull*); bits 5..7: base EEPROM
//                image (kBaseImages of them)
//   byte 2       configured actuator name (kActuatorNames, or
//                kCustomActuatorName: from the input)
//   byte 3       the actuator-name variables (Variables)
//   bytes 4..11  output_width, output_height (any signed 32-bit values)
//   byte 12      number of calls (at most kMaxCalls), then one byte per call
//                (Call) and the arguments of those that take some
//   (if byte 2 chose the input's own name: one length byte, the name)
//   the rest     up to kMaxPatches patches of the EEPROM image and the
//                tables (Patch), applied before the first call
#ifndef ZANDREL_FUZZ_CAMERA_START_INPUT_H
#define ZANDREL_FUZZ_CAMERA_START_INPUT_H

#include <stddef.h>
#include <stdint.h>

namespace camera_start_input {

// Byte 1: which pointers are null, and the base image in the top 3 bits.
constexpr uint8_t kNullEeprom = 0x01;
constexpr uint8_t kNullGolden = 0x02;
constexpr uint8_t kNullLensShading = 0x04;
constexpr uint8_t kNullAutofocus = 0x08;
constexpr uint8_t kNullNameOut = 0x10;
constexpr unsigned kBaseImageShift = 5;

enum BaseImage : uint8_t {
    kBlankImage,      // all zero
    kErasedImage,     // all 0xFF
    kQorinImage,      // maker 'O', flat lens shading
    kVeltaImage,      // maker 'S', flat lens shading
    kNoiseImage,      // a byte pattern
    kShadedImage,     // maker 'E', gains from about 0.7 to 1.2
    kUnknownIdImage,  // maker 0x12: the configured actuator decides
    kZeroMeshImage,   // maker 'C', a unit mesh of zeros
    kBaseImages
};

// Byte 2: the actuator names the host may be configured with: the two real
// ones, near misses, an empty one and none at all. The choice after the
// last takes its bytes from the input.
constexpr const char* kActuatorNames[] = {
    nullptr, "ak7345", "wv560", "AK7345", "ak7345 ", "wv56", "", "ak73450", "wv560\n", " wv560", "ak7344",
};
constexpr uint8_t kCustomActuatorName = sizeof kActuatorNames / sizeof kActuatorNames[0];
constexpr unsigned kActuatorNameChoices = kCustomActuatorName + 1u;
constexpr size_t kCustomNameBytes = 32; // with its terminating NUL

// Byte 3, modulo kVariableChoices.
enum Variables : uint8_t {
    kVariablesAsLoaded,
    kVariablesMoved,   // re-pointed to equal strings elsewhere
    kVariablesSwapped,
    kVariablesSame,    // QORIN_ACTUATOR pointed at VELTA's string
    kVariablesCleared, // both null
    kVariableChoices
};

// One byte per call, modulo kCallKinds.
constexpr unsigned kMaxCalls = 16;
enum Call : uint8_t {
    kItems,            // slot 0
    kFormat,           // slot 1
    kAutofocus,        // slot 3
    kLensShading,      // slot 5
    kActuatorName,     // slot 8
    kHostWhiteBalance, // slot 4, the host's own routine
    kCheckModuleInfo,  // zandrel_check_module_info(next byte)
    kGoldenSource,     // zandrel_goldenmodulecalibration_type
    kRescalePlane,     // mesh_rolloff_V4_ScaleMesh_latest: golden plane (next byte) to a plane (next byte)
    kNormalizeTable,   // zandrel_normalize_rolloff_table(table of next byte)
    kNewSensorMode,    // the host changes output_width and output_height (next 8 bytes)
    kCameraStart,      // slots 0, 1, 3, 5, 8 in this order
    kNullContext,      // every operation with a null context
    kCallKinds
};

// Tables are numbered 0 to 11 for the rolloff tables and kGoldenTable for
// the golden one; a table fill takes kTables for all of them and
// kAllPlanes for every plane.
constexpr size_t kGoldenTable = 12;
constexpr size_t kTables = 13;
constexpr size_t kAllPlanes = 4;

// Bytes after this many patches are ignored. One byte per patch kind,
// modulo kPatchKinds.
constexpr unsigned kMaxPatches = 32;
enum Patch : uint8_t {
    kEepromBytes,  // u16 offset, u8 count, bytes
    kEepromFill,   // u16 offset, u16 count, u8 value
    kEepromFill16, // u16 offset, u16 count of words, u16 value
    kTableValues,  // u8 table, u8 plane, u8 entry, u8 count, count x 4 bytes
    kTableFill,    // u8 table (kTables: all), u8 plane (kAllPlanes: all), u32 bit pattern
    kPatchKinds
};

} // namespace camera_start_input

#endif
