// SPDX-License-Identifier: Apache-2.0
#include "unit/unit_result.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/fixed_point.h"
#include "common/le_bytes.h"
#include "lsc/lsc_internal.h"
#include "text/text_format.h"

namespace zandrel_inspect {

namespace {

// Row 6, column 8 of the row-major mesh, counted from 0. These literals, and the 12 that starts
// the last row below, do not follow the mesh macros, so a mesh of another size needs them changed
// by hand.
constexpr int kCentreNode = 6 * ROLLOFF_FULL_MESH_COLUMNS + 8;
constexpr int kCornerNodes[4] = {0, ROLLOFF_FULL_MESH_COLUMNS - 1, 12 * ROLLOFF_FULL_MESH_COLUMNS,
                                 ROLLOFF_FULL_MESH_ROWS * ROLLOFF_FULL_MESH_COLUMNS - 1};

// The index is not checked here, so the caller must pass an offset with four bytes left in the
// image; le16 likewise needs two.
uint32_t le32(const std::vector<uint8_t>& bytes, size_t offset)
{
    return zandrel::read_le32(&bytes[offset]);
}

uint16_t le16(const std::vector<uint8_t>& bytes, size_t offset)
{
    return zandrel::read_le16(&bytes[offset]);
}

// Reads rolloff_table-laid planes out of the record.
void read_full_planes(const std::vector<uint8_t>& record, size_t table_offset, FullPlanes& planes)
{
    for (int c = 0; c < kChannels; ++c)
        std::memcpy(planes[c].data(), &record[table_offset + offsetof(rolloff_table, plane) + sizeof(float) * kFullNodes * c],
                    sizeof(float) * kFullNodes);
}

// Planes lie kFullNodes floats apart, but only the first kModeNodes of each are copied. The rest
// of a plane is not touched, which matters for the last plane of a record that ends early.
RolloffTable read_rolloff(const std::vector<uint8_t>& record, int n)
{
    RolloffTable table;
    const size_t base = LSC_ROLLOFF_TABLE_OFFSET(n);
    std::memcpy(&table.header, &record[base], sizeof table.header);
    for (int c = 0; c < kChannels; ++c)
        std::memcpy(table.mode[c].data(), &record[base + offsetof(rolloff_table, plane) + sizeof(float) * kFullNodes * c],
                    sizeof(float) * kModeNodes);
    return table;
}

} // namespace

void merge_range(Range& into, const Range& part)
{
    if (part.finite > 0) {
        if (into.finite == 0) {
            into.min = part.min;
            into.max = part.max;
        } else {
            into.min = std::fmin(into.min, part.min);
            into.max = std::fmax(into.max, part.max);
        }
    }
    into.finite += part.finite;
    into.non_finite += part.non_finite;
}

namespace {

// Why the plug-in offered or withheld each item, from the flags the host
// gave, the bytes of the image and the plug-in's own answers (its kind and
// its log). The plug-in decided; this only explains.
void explain_items(UnitReport& r, const Plugin& plugin)
{
    const bool vendor = (r.settings.crc_flags & CRC_MODULEVENDOR_MASK) != 0;
    const bool wb_crc = (r.settings.crc_flags & CRC_WB_MASK) != 0;
    const bool lsc_crc = (r.settings.crc_flags & CRC_LSC_MASK) != 0;
    for (ItemDecision& item : r.items)
        item.expected = item.offered; // the tool no longer holds a decision of its own

    // Stays empty unless one cause withholds everything. The vendor CRC is tested first, so a unit
    // that fails it gets that reason whatever its kind.
    std::string nothing;
    if (!vendor) {
        nothing = "module-vendor CRC failed (crc_flags bit 0x02 clear): nothing is offered";
    } else if (r.kind == MODULE_NOT_SUPPORTED) {
        const zandrel_host::PluginOperations& ops = plugin.operations;
        // The joined string is a temporary that lives until this whole statement ends, so the
        // pointer from c_str() is still valid while format reads it.
        nothing = format("module not supported: maker id 0x%02X is unknown and %s", r.maker_id,
                         r.settings.actuator
                             ? ("the host's actuator \"" + *r.settings.actuator + "\" is neither \"" +
                                actuator_variable(ops.qorin_actuator, "?") + "\" nor \"" +
                                actuator_variable(ops.velta_actuator, "?") + "\"")
                                   .c_str()
                             : "the host has no actuator name configured");
    }
    if (!nothing.empty()) {
        for (ItemDecision& item : r.items)
            item.reason = nothing;
        r.items[CALIB_ITEM_RESERVED].reason = "never offered by this plug-in";
        return;
    }

    ItemDecision& af = r.items[CALIB_ITEM_AF];
    af.reason = r.golden_source == GOLDEN_MODULE_CAL_EEPROM
                    ? "golden-module data in the EEPROM (crc_flags bit 0x04 set)"
                    : "golden-module data not in the EEPROM (bit 0x04 clear): golden calibration in "
                      "software, autofocus withheld";

    ItemDecision& wb = r.items[CALIB_ITEM_WB];
    if (!wb_crc) {
        wb.reason = "white-balance CRC failed (crc_flags bit 0x08 clear)";
    } else {
        // Starts from the passing text and is replaced by the first invalid value, if there is
        // one. Later invalid values are not named here; add_warnings lists each of them.
        wb.reason = "white-balance CRC passed (bit 0x08) and the three unit values are valid";
        for (int k = 0; k < 3; ++k) {
            if (!r.unit_wb[k].valid) {
                wb.reason = format("unit white-balance value %d at byte %zu is 0x%08X, which marks it invalid", k + 1,
                                   r.unit_wb[k].offset, r.unit_wb[k].raw);
                break;
            }
        }
    }

    ItemDecision& lsc = r.items[CALIB_ITEM_LSC];
    lsc.reason = lsc_crc ? "lens-shading CRC passed (crc_flags bit 0x10 set)"
                         : "lens-shading CRC failed (crc_flags bit 0x10 clear)";

    r.items[CALIB_ITEM_RESERVED].reason = "never offered by this plug-in";
}

// Only reads what inspect_unit has already put in the report, so it has to run after the ranges,
// lsc_applied and correction_consistent are set. The warnings keep the order of the tests below.
void add_warnings(UnitReport& r)
{
    auto warn = [&](std::string text) { r.warnings.push_back(std::move(text)); };

    if (r.decided_by == DecidedBy::ActuatorName)
        warn(format("maker id 0x%02X is none of the known ids: the module was taken for %s only because the host's "
                    "actuator is \"%s\"",
                    r.maker_id, kind_name(r.kind), r.settings.actuator ? r.settings.actuator->c_str() : ""));
    // Silent when the vendor CRC failed; explain_items gives that as the reason for the items
    // instead.
    if (r.kind == MODULE_NOT_SUPPORTED && (r.settings.crc_flags & CRC_MODULEVENDOR_MASK))
        warn(format("module not supported (maker id 0x%02X): no calibration is offered", r.maker_id));

    for (int k = 0; k < 3; ++k) {
        const WbValue& v = r.unit_wb[k];
        if (!v.valid)
            warn(format("unit white-balance value %d (byte %zu) is 0x%08X: invalid, white balance is not offered%s",
                        k + 1, v.offset, v.raw, v.raw == 0 ? " (the plug-in still stores a ratio of 0)" : ""));
    }
    for (int k = 0; k < 3; ++k) {
        const WbValue& v = r.golden_wb[k];
        if (!v.valid)
            warn(format("golden white-balance value %d (byte %zu) is 0x%08X: invalid, the golden arrays are left as "
                        "the host had them",
                        k + 1, v.offset, v.raw));
    }

    for (int c = 0; c < kChannels; ++c) {
        bool all_ff = true, all_zero = true;
        int zeros = 0;
        for (uint16_t v : r.unit_raw[c]) {
            all_ff = all_ff && v == 0xFFFF;
            all_zero = all_zero && v == 0;
            zeros += v == 0;
        }
        // Offset of the plane's first byte in the image. The messages print an inclusive span,
        // hence the - 1 on its end.
        const size_t first = EEPROM_LSC_PLANE0_OFFSET + EEPROM_LSC_PLANE_BYTES * c;
        // The chain gives a plane at most one of these warnings: an all-zero plane is reported as
        // erased and not also as a plane with that many zero nodes.
        if (all_ff)
            warn(format("lens-shading plane %d (bytes %zu-%zu) is erased: all 0xFFFF (gain 16.0037 everywhere)", c,
                        first, first + EEPROM_LSC_PLANE_BYTES - 1));
        else if (all_zero)
            warn(format("lens-shading plane %d (bytes %zu-%zu) is erased: all 0", c, first,
                        first + EEPROM_LSC_PLANE_BYTES - 1));
        else if (zeros > 0)
            warn(format("lens-shading plane %d holds %d node%s of gain 0", c, zeros, zeros == 1 ? "" : "s"));
    }

    for (int c = 0; c < kChannels; ++c) {
        int zero_units = 0;
        for (float u : r.unit_mode[c])
            zero_units += u == 0.0f;
        if (zero_units > 0)
            warn(format("channel %d: unit gain 0 at %d node%s of the mode mesh: the golden/unit ratio is infinite or "
                        "NaN there",
                        c, zero_units, zero_units == 1 ? "" : "s"));
        const Range& q = r.ratio_range[c];
        // Skipped when the channel has zero unit gains, because the warning above already explains
        // its infinite or NaN ratios.
        if (q.non_finite > 0 && zero_units == 0)
            warn(format("channel %d: %d golden/unit ratio%s not finite", c, q.non_finite,
                        q.non_finite == 1 ? " is" : "s are"));
        // Without a finite ratio, min and max were not measured, so the count is tested before
        // they are compared.
        if (q.finite > 0 && (q.min < kRatioLow || q.max > kRatioHigh))
            warn(format("channel %d: golden/unit ratio %.4f..%.4f reaches outside %.2f..%.2f: unit and golden module "
                        "shade very differently",
                        c, q.min, q.max, kRatioLow, kRatioHigh));
        // Without slot 5 the tables were not corrected, and odd entries in them would be the
        // host's own.
        if (r.lsc_applied && r.rolloff_after_range[c].non_finite > 0)
            warn(format("channel %d: the corrected rolloff tables hold %d entries that are not finite", c,
                        r.rolloff_after_range[c].non_finite));
    }

    // Unset means the comparison was not made, which is not reported as a difference.
    if (r.correction_consistent && !*r.correction_consistent)
        warn("the corrected rolloff tables differ from host table x golden/unit ratio, renormalised");
}

} // namespace

Range range_of(const float* values, int count)
{
    // Without a branch on the values: a unit's tables are some 20 000 of
    // them. Of equal values (-0 and +0) the first stays, as in a scan.
    float low = INFINITY, high = -INFINITY;
    int finite = 0;
    for (int i = 0; i < count; ++i) {
        const float v = values[i];
        const bool counted = std::isfinite(v);
        finite += counted;
        // A comparison with NaN is false anyway; counted is there to keep infinities out of the
        // bounds as well.
        low = counted && v < low ? v : low;
        high = counted && v > high ? v : high;
    }
    Range range;
    range.finite = finite;
    // A count of zero or less gives 0 here. The values {1.5, NaN, 0.5} give 2 finite, 1 not finite
    // and the bounds 0.5..1.5; with no finite value the bounds keep the defaults of Range.
    range.non_finite = std::max(count, 0) - finite;
    if (finite > 0) {
        range.min = low;
        range.max = high;
    }
    return range;
}

// The plane must hold kFullNodes values. The corner mean does not skip non-finite nodes, so a
// single NaN corner makes the mean and the quotient NaN.
MeshStats mesh_stats(const float* plane)
{
    MeshStats stats;
    stats.range = range_of(plane, kFullNodes);
    stats.centre = plane[kCentreNode];
    float sum = 0.0f;
    for (int node : kCornerNodes)
        sum += plane[node];
    stats.corner_mean = sum / 4.0f;
    // Corners of 2.0, 2.2, 1.8 and 2.0 average 2.0; over a centre of 1.0 that gives 2.0. A centre
    // of 0 is not caught and gives an infinity or NaN.
    stats.corner_over_centre = static_cast<double>(stats.corner_mean) / stats.centre;
    return stats;
}

namespace {

// The three lookups below share this table, so a name printed by kind_name is read back by
// kind_named. A kind without a row here prints as "unknown kind" and cannot be named.
const struct {
    module_kind kind;
    const char* name;
    const char* maker;
} kKinds[] = {
    {MODULE_QORIN, "MODULE_QORIN", "QORIN"},
    {MODULE_VELTA, "MODULE_VELTA", "VELTA"},
    {MODULE_NOT_SUPPORTED, "MODULE_NOT_SUPPORTED", "not supported"},
};

} // namespace

const char* kind_name(module_kind kind)
{
    for (const auto& k : kKinds)
        if (k.kind == kind)
            return k.name;
    return "unknown kind";
}

const char* maker_name(module_kind kind)
{
    for (const auto& k : kKinds)
        if (k.kind == kind)
            return k.maker;
    return "not supported";
}

// The match is exact, including case. On false, kind keeps the caller's value.
bool kind_named(const std::string& name, module_kind& kind)
{
    for (const auto& k : kKinds)
        if (name == k.name) {
            kind = k.kind;
            return true;
        }
    return false;
}

const char* item_name(int index)
{
    static const char* const kNames[CALIB_ITEM_COUNT] = {"autofocus", "white balance", "lens shading", "fourth item"};
    return index >= 0 && index < CALIB_ITEM_COUNT ? kNames[index] : "?";
}

const char* decided_by_name(DecidedBy by)
{
    switch (by) {
    case DecidedBy::MakerId:
        return "maker id";
    case DecidedBy::ActuatorName:
        return "actuator name";
    case DecidedBy::Neither:
        break;
    }
    return "neither";
}

// Runs the camera start once through the host model and copies its results into the report, so
// nothing here calls the plug-in's slots directly. The plug-in must be loaded, and the image must
// reach past every offset read below, since the indexing is unchecked.
UnitReport inspect_unit(const Plugin& plugin, const std::string& file, ImageFormat format_detected,
                        const std::vector<uint8_t>& image, const zandrel_host::StartSettings& settings,
                        const HostRecord& record)
{
    UnitReport r;
    r.file = file;
    r.image_bytes = image.size();
    r.format = format_detected;
    r.settings = settings;
    r.record_source = record.source;
    r.maker_id = image[EEPROM_MAKER_ID_OFFSET];

    zandrel_host::CameraStartInput input;
    // Assigns only the StartSettings part of the input; the image and the record are set
    // separately.
    static_cast<zandrel_host::StartSettings&>(input) = settings;
    // The input holds a pointer, not a copy, so the image must stay alive and unchanged while
    // camera_start runs.
    input.image = &image;
    input.lsc_record = record.bytes;
    // A word written as the host's filler is still a written word; of the
    // fields' traces only whether they were written is read.
    input.second_fill_for_af_words = true;
    input.exact_field_runs = false;
    const zandrel_host::CameraStartResult start = zandrel_host::camera_start(plugin.operations, input);

    // The module as the plug-in identified it: slot 8's answer, and
    // whether it had to ask the host.
    r.kind = start.kind;
    r.decided_by = decided_by(start);
    r.golden_source = *start.golden_source;

    r.slots = start.slots;
    r.actuator_name = start.actuator_name;
    r.log = start.log;
    // Only the exact value 1 counts as offered; another non-zero value does not.
    for (int i = 0; i < CALIB_ITEM_COUNT; ++i)
        r.items[i].offered = start.calib_items[i] == 1;
    for (int w = 0; w < kAfWordCount; ++w) {
        r.af_words[w] = start.af_after[w];
        r.af_written[w] = start.af_written[w];
    }

    const size_t unit_at[3] = {EEPROM_UNIT_WB1_OFFSET, EEPROM_UNIT_WB2_OFFSET, EEPROM_UNIT_WB3_OFFSET};
    const size_t golden_at[3] = {EEPROM_GOLDEN_WB1_OFFSET, EEPROM_GOLDEN_WB2_OFFSET, EEPROM_GOLDEN_WB3_OFFSET};
    // The first element of each array stands for the ratio in the per-value rows; the full arrays
    // are copied to the report further down.
    const float unit_ratio[3] = {start.wb_ratio1[0], start.wb_ratio2[0], start.wb_ratio3};
    for (int k = 0; k < 3; ++k) {
        const uint32_t u = le32(image, unit_at[k]);
        // The ratio is what the plug-in stored, while the raw word and its validity are taken from
        // the image, so an invalid word can be shown beside the ratio it led to. The golden values
        // below are converted here instead.
        r.unit_wb[k] = WbValue{unit_at[k], u, unit_ratio[k], zandrel::wb_value_valid(u)};
        const uint32_t g = le32(image, golden_at[k]);
        r.golden_wb[k] = WbValue{golden_at[k], g, zandrel::fixed_to_float(g), zandrel::wb_value_valid(g)};
    }
    std::memcpy(r.wb_ratio1, start.wb_ratio1, sizeof r.wb_ratio1);
    std::memcpy(r.wb_ratio2, start.wb_ratio2, sizeof r.wb_ratio2);
    r.wb_ratio3 = start.wb_ratio3;
    r.golden_written = start.golden_written;
    std::memcpy(r.golden_arrays, start.golden_arrays, sizeof r.golden_arrays);

    // Lens shading, step by step as the plug-in goes: its own working
    // tables (unit mesh, golden table divided, both rescaled) and ratio.
    const zandrel_lsc_working_tables& work = *start.working_tables;
    for (int c = 0; c < kChannels; ++c) {
        // Two bytes per node: node 3 of plane 1 lies one plane length plus 6 bytes after the start
        // of plane 0.
        for (int i = 0; i < kFullNodes; ++i)
            r.unit_raw[c][i] = le16(image, EEPROM_LSC_PLANE0_OFFSET + EEPROM_LSC_PLANE_BYTES * c + 2 * i);
        std::memcpy(r.unit_mesh[c].data(), work.unit_mesh.plane[c], sizeof(float) * kFullNodes);
        std::memcpy(r.golden_mesh[c].data(), start.golden_divided->plane[c], sizeof(float) * kFullNodes);
        for (int k = 0; k < kModeNodes; ++k) {
            r.unit_mode[c][k] = work.unit_work.plane[c][k];
            r.golden_mode[c][k] = work.golden_work.plane[c][k];
            // Taken from the plug-in's own function rather than divided here, so that the byte
            // comparison further down uses the same rounding.
            r.ratio[c][k] = zandrel_lsc_ratio(work, c, k);
        }
    }
    // The record as it was before the plug-in changed it. The ranges before correction and the
    // recomputation below both start from it.
    const std::vector<uint8_t>& before = start.lsc_before;
    read_full_planes(before, LSC_GOLDEN_TABLE_OFFSET, r.golden_table);
    read_full_planes(start.lsc_after, LSC_GOLDEN_TABLE_OFFSET, r.golden_table_after);
    for (int c = 0; c < kChannels; ++c) {
        r.unit_stats[c] = mesh_stats(r.unit_mesh[c].data());
        r.golden_stats[c] = mesh_stats(r.golden_mesh[c].data());
        r.ratio_range[c] = range_of(r.ratio[c].data(), kModeNodes);
    }
    r.rolloff_before.reserve(LSC_ROLLOFF_TABLE_COUNT);
    r.rolloff_after.reserve(LSC_ROLLOFF_TABLE_COUNT);
    for (int n = 0; n < LSC_ROLLOFF_TABLE_COUNT; ++n) {
        r.rolloff_before.push_back(read_rolloff(before, n));
        r.rolloff_after.push_back(read_rolloff(start.lsc_after, n));
        for (int c = 0; c < kChannels; ++c) {
            // One range per channel gathers all the rolloff tables, so an extreme value in a
            // single table shows in the channel's range.
            merge_range(r.rolloff_before_range[c], range_of(r.rolloff_before[n].mode[c].data(), kModeNodes));
            merge_range(r.rolloff_after_range[c], range_of(r.rolloff_after[n].mode[c].data(), kModeNodes));
        }
    }

    // One call of slot 5 anywhere in the sequence is enough to treat the tables as corrected.
    for (int slot : r.slots)
        r.lsc_applied = r.lsc_applied || slot == 5;
    // If slot 5 did not run or the plug-in exports no normaliser, correction_consistent is left
    // unset rather than false.
    if (r.lsc_applied && plugin.normalize != nullptr) {
        // Every table multiplied by the plug-in's ratio and renormalised by
        // its own normaliser must give what slot 5 left; the golden table
        // must hold what the preparation divided.
        bool same = std::memcmp(r.golden_table_after.data(), r.golden_mesh.data(), sizeof r.golden_mesh) == 0;
        // Ends at the first table that differs, or before the first one if the golden table
        // already did.
        for (int n = 0; n < LSC_ROLLOFF_TABLE_COUNT && same; ++n) {
            // A record may end with entry 129 of table 11's last plane; the
            // normaliser reads nothing past it either.
            rolloff_table table{};
            const size_t base = LSC_ROLLOFF_TABLE_OFFSET(n);
            // Copies no more than the record still holds. Entries past its end keep the zeros from
            // the initialisation, so the normaliser gets a defined table.
            std::memcpy(&table, &before[base], std::min(sizeof table, before.size() - base));
            // Multiplication has to come before the normaliser, which works on the corrected
            // planes. Only the mode mesh is scaled, since only those nodes are compared.
            for (int c = 0; c < kChannels; ++c)
                for (int k = 0; k < kModeNodes; ++k)
                    table.plane[c][k] = table.plane[c][k] * r.ratio[c][k];
            plugin.normalize(&table);
            // Compares bytes, not values within a tolerance: a difference in the last bit, or
            // between -0 and +0, counts as inconsistent, while NaNs with equal bits count as the
            // same.
            for (int c = 0; c < kChannels; ++c)
                same = same && std::memcmp(table.plane[c], r.rolloff_after[n].mode[c].data(), sizeof(float) * kModeNodes) == 0;
        }
        r.correction_consistent = same;
    }

    // Both calls come last because they read the finished report: the reasons depend on the kind,
    // the golden source and the white-balance values, the warnings also on the ranges and the
    // consistency result.
    explain_items(r, plugin);
    add_warnings(r);
    return r;
}

} // namespace zandrel_inspect
