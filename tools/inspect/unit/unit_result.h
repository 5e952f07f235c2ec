// SPDX-License-Identifier: Apache-2.0
// What one camera start did, in figures: the module, the items and why, the
// autofocus words, the white-balance ratios and the lens-shading meshes,
// ratios and corrected tables, with warnings where the data look wrong.
#ifndef ZANDREL_INSPECT_UNIT_UNIT_RESULT_H
#define ZANDREL_INSPECT_UNIT_UNIT_RESULT_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "input/image_input.h"
#include "unit/host_record.h"
#include "unit/plugin_host.h"

namespace zandrel_inspect {

constexpr int kChannels = ROLLOFF_PLANE_COUNT;
constexpr int kFullNodes = ROLLOFF_PLANE_ENTRIES;    // 17 x 13
constexpr int kModeNodes = ROLLOFF_MODE_MESH_ENTRIES; // 13 x 10

constexpr int kAfWordCount = 9;

using FullPlanes = std::array<std::array<float, kFullNodes>, kChannels>;
using ModePlanes = std::array<std::array<float, kModeNodes>, kChannels>;

// Range of the finite values; non_finite counts the others.
struct Range {
    float min = 0.0f;
    float max = 0.0f;
    int non_finite = 0;
    int finite = 0;
};
Range range_of(const float* values, int count);
void merge_range(Range& into, const Range& part);

// Centre-to-corner falloff of a 17 x 13 gain mesh. Node (row 6, column 8)
// is the centre (it lies 8 pixels left of the array's centre); the four
// corner nodes (0, 0), (0, 16), (12, 0), (12, 16) are averaged. A shading
// gain undoes the lens's vignetting, so corner_over_centre > 1 says how much
// more gain the corners need, and its inverse how much of the centre's light
// reaches them.
struct MeshStats {
    Range range;
    float centre = 0.0f;
    float corner_mean = 0.0f;
    double corner_over_centre = 0.0;
};
MeshStats mesh_stats(const float* plane);

struct ItemDecision {
    bool offered = false;  // as the plug-in set calib_items
    bool expected = false; // the plug-in's answer again: the JSON keeps the field
    std::string reason;
};

struct WbValue {
    size_t offset;
    uint32_t raw;
    float ratio; // raw / 4095 as the plug-in stored it (unit) or would (golden)
    bool valid;  // neither 0 nor 0xFFFFFFFF
};

struct RolloffTable {
    uint32_t header;
    ModePlanes mode; // entries 0 .. 129 of each plane
};

struct UnitReport {
    std::string file;
    size_t image_bytes = 0;
    ImageFormat format = ImageFormat::Raw;

    // Settings of this start, and the host's record it was given.
    zandrel_host::StartSettings settings;
    RecordSource record_source;

    // Module.
    uint8_t maker_id = 0;
    module_kind kind = MODULE_NOT_SUPPORTED;
    DecidedBy decided_by = DecidedBy::Neither;
    std::optional<std::string> actuator_name; // stored by slot 8
    golden_cal_source golden_source = GOLDEN_MODULE_CAL_SOFTWARE;

    std::vector<int> slots;
    ItemDecision items[CALIB_ITEM_COUNT];

    // Autofocus: the nine words after the start, and which the plug-in
    // changed from the host's pattern.
    uint16_t af_words[kAfWordCount];
    bool af_written[kAfWordCount];

    // White balance.
    WbValue unit_wb[3];
    WbValue golden_wb[3];        // EEPROM order: 644, 648, 652
    float wb_ratio1[WB_RATIO_ENTRIES];
    float wb_ratio2[WB_RATIO_ENTRIES];
    float wb_ratio3 = 0.0f;
    bool golden_written = false;
    float golden_arrays[3][WB_RATIO_ENTRIES]; // golden_wb1, golden_wb2, golden_wb3

    // Lens shading.
    std::array<std::array<uint16_t, kFullNodes>, kChannels> unit_raw;
    FullPlanes unit_mesh;          // unit_raw / 4095, the plug-in's unit mesh
    FullPlanes golden_table;       // the record's golden table as the host filled it (scale 4095)
    FullPlanes golden_mesh;        // golden_table / 4095, as the plug-in divided it
    FullPlanes golden_table_after; // the record's golden table after the start
    ModePlanes unit_mode;          // the plug-in's working tables: the unit mesh rescaled
    ModePlanes golden_mode;
    ModePlanes ratio;              // zandrel_lsc_ratio: golden_mode / unit_mode
    std::vector<RolloffTable> rolloff_before;
    std::vector<RolloffTable> rolloff_after;
    bool lsc_applied = false; // slot 5 was called
    // The corrected tables equal (host table x ratio), renormalised by the
    // plug-in's own zandrel_normalize_rolloff_table; unset when not checked.
    std::optional<bool> correction_consistent;

    MeshStats unit_stats[kChannels];
    MeshStats golden_stats[kChannels];
    Range ratio_range[kChannels];
    Range rolloff_before_range[kChannels]; // over the twelve tables
    Range rolloff_after_range[kChannels];

    std::vector<std::string> warnings;
    std::vector<LogLine> log;
};

// Runs one camera start on the image through the host model and reports
// its figures. The record is the host's lens-shading tuning record as it
// stands before the start.
UnitReport inspect_unit(const Plugin& plugin, const std::string& file, ImageFormat format,
                        const std::vector<uint8_t>& image, const zandrel_host::StartSettings& settings,
                        const HostRecord& record);

// Limits outside which a golden/unit ratio is reported as far from 1. Units
// of one lens design stay within some 10 % of their golden module; a
// quarter more or less shading than the golden module means another lens,
// a wrong golden table or damaged data.
constexpr float kRatioLow = 0.75f;
constexpr float kRatioHigh = 1.0f / 0.75f;

// The module kinds by name, from one table: "MODULE_QORIN" as the plug-in
// logs it (the rows, the limits file), "QORIN" as the pictures and the lot
// report name the maker ("not supported" for MODULE_NOT_SUPPORTED).
const char* kind_name(module_kind kind);
const char* maker_name(module_kind kind);
// The kind of that name; false when there is none.
bool kind_named(const std::string& name, module_kind& kind);
const char* item_name(int index);

// "maker id", "actuator name", "neither".
const char* decided_by_name(DecidedBy by);

// The nine words of the host's autofocus tuning record that the plug-in
// may write, af_module_id first, each named by its field.
struct AfWord {
    const char* name;
    size_t offset; // in af_tune_record
};
#define ZANDREL_AF_WORD(field) AfWord{#field, offsetof(af_tune_record, field)}
inline constexpr AfWord kAfWords[kAfWordCount] = {
    ZANDREL_AF_WORD(af_module_id), ZANDREL_AF_WORD(infinity_pos1), ZANDREL_AF_WORD(infinity_pos2),
    ZANDREL_AF_WORD(af_word3),     ZANDREL_AF_WORD(af_word4),      ZANDREL_AF_WORD(af_word5),
    ZANDREL_AF_WORD(af_word6),     ZANDREL_AF_WORD(af_word7),      ZANDREL_AF_WORD(af_word8)};
#undef ZANDREL_AF_WORD

// The host model reads the words back as consecutive 16-bit words from
// af_module_id on: word w of UnitReport::af_words is kAfWords[w]'s field.
constexpr bool af_words_consecutive()
{
    for (int w = 0; w < kAfWordCount; ++w)
        if (kAfWords[w].offset != offsetof(af_tune_record, af_module_id) + sizeof(uint16_t) * w)
            return false;
    return true;
}
static_assert(af_words_consecutive(), "the autofocus words must follow each other from af_module_id on");

} // namespace zandrel_inspect

#endif
