// Lens-shading calibration (slot 5): the host's twelve rolloff tables are
// multiplied, node by node and channel by channel, by the ratio of the
// golden module's gain to this unit's gain on the sensor mode's 13 x 10
// mesh, and each table is then scaled so that its smallest gain is 1.
#include <stddef.h>

#include "zandrel_eeprom.h"

#include "common/export.h"
#include "common/fixed_point.h"
#include "common/le_bytes.h"
#include "common/log.h"
#include "lsc/lsc_internal.h"

namespace {

constexpr int kModeEntries = ROLLOFF_MODE_MESH_ENTRIES; // 130
constexpr int kPlanes = ROLLOFF_PLANE_COUNT;

// Rolloff tables n, n + 3, n + 6 and n + 9 are corrected in pass n.
constexpr int kPasses = 3;
constexpr int kTablesPerPass = LSC_ROLLOFF_TABLE_COUNT / kPasses;
static_assert(kPasses * kTablesPerPass == LSC_ROLLOFF_TABLE_COUNT, "every table in exactly one pass");

// The record is only word-aligned and its tables sit at fixed byte
// offsets, all multiples of 4, so a table is reached by its offset.
static_assert(LSC_GOLDEN_TABLE_OFFSET % alignof(rolloff_table) == 0, "word-aligned table");
static_assert(LSC_ROLLOFF_TABLES_0_5_OFFSET % alignof(rolloff_table) == 0, "word-aligned table");
static_assert(LSC_ROLLOFF_TABLES_6_11_OFFSET % alignof(rolloff_table) == 0, "word-aligned table");
static_assert(LSC_ROLLOFF_TABLE_BYTES % alignof(rolloff_table) == 0, "word-aligned table");

rolloff_table* table_at(void* record, size_t offset)
{
    return reinterpret_cast<rolloff_table*>(static_cast<uint8_t*>(record) + offset);
}

rolloff_table* rolloff_table_n(void* record, int n)
{
    return table_at(record, static_cast<size_t>(LSC_ROLLOFF_TABLE_OFFSET(n)));
}

// All 221 entries of every plane from the EEPROM's 16-bit gains; 0 and
// 0xFFFF are converted like any other value.
void build_unit_mesh(rolloff_table* mesh, const uint8_t* eeprom)
{
    for (int c = 0; c < kPlanes; ++c) {
        const uint8_t* plane = eeprom + EEPROM_LSC_PLANE0_OFFSET + EEPROM_LSC_PLANE_BYTES * c;
        for (int i = 0; i < ROLLOFF_PLANE_ENTRIES; ++i)
            mesh->plane[c][i] = zandrel::fixed_to_float(zandrel::read_le16(plane + 2 * i));
    }
}

// In place in the host's record: every call divides again.
void convert_golden_table(rolloff_table* golden)
{
    for (int c = 0; c < kPlanes; ++c)
        for (int i = 0; i < ROLLOFF_PLANE_ENTRIES; ++i)
            golden->plane[c][i] = golden->plane[c][i] / zandrel::kFixedPointOne;
}

// Entries 0 to 129 of every plane of the four tables times golden / unit,
// in single precision. No ratio is tested: a unit gain of 0 gives +inf or
// NaN, as IEEE arithmetic has it.
void correct_tables(rolloff_table* const* tables, const zandrel_lsc_working_tables& work)
{
    for (int k = 0; k < kModeEntries; ++k) {
        for (int c = 0; c < kPlanes; ++c) {
            const float ratio = zandrel_lsc_ratio(work, c, k);
            for (int t = 0; t < kTablesPerPass; ++t)
                tables[t]->plane[c][k] = tables[t]->plane[c][k] * ratio;
        }
    }
}

} // namespace

// Both tables are rescaled with one sampling of the size: the same cells
// and weights serve all eight planes.
bool zandrel_lsc_prepare_working_tables(const uint8_t* eeprom, rolloff_table* golden, int32_t width, int32_t height,
                                        zandrel_lsc_working_tables* work)
{
    build_unit_mesh(&work->unit_mesh, eeprom);
    convert_golden_table(golden);
    zandrel_mesh_sampling sampling;
    zandrel_mesh_sampling_for(width, height, &sampling);
    const bool golden_written = zandrel_scale_rolloff_table_sampled(sampling, golden, &work->golden_work);
    const bool unit_written = zandrel_scale_rolloff_table_sampled(sampling, &work->unit_mesh, &work->unit_work);
    return golden_written && unit_written;
}

bool zandrel_scale_rolloff_table_sampled(const zandrel_mesh_sampling& sampling, const rolloff_table* src,
                                         rolloff_table* dst)
{
    bool written = true;
    for (int c = 0; c < kPlanes; ++c)
        written = zandrel_rescale_plane_sampled(sampling, src->plane[c], dst->plane[c]) && written;
    return written;
}

bool zandrel_scale_rolloff_table(const rolloff_table* src, rolloff_table* dst, int32_t width, int32_t height)
{
    zandrel_mesh_sampling sampling;
    zandrel_mesh_sampling_for(width, height, &sampling);
    return zandrel_scale_rolloff_table_sampled(sampling, src, dst);
}

// The minimum starts at 1.0, so a table whose gains are all 1 or more is
// multiplied by exactly 1. The comparison is ordered and strict: NaN and
// +inf never become the minimum. The planes are visited 0, 3, 1, 2 for each
// entry, which only matters between +0.0 and -0.0 (the first one seen
// stays). One rounded reciprocal is multiplied in, so the smallest entry
// comes out as 1.0 or 0.99999994.
ZANDREL_EXPORT void zandrel_normalize_rolloff_table(rolloff_table* table)
{
    static constexpr int kPlaneOrder[kPlanes] = {0, 3, 1, 2};
    float minimum = 1.0f;
    for (int k = 0; k < kModeEntries; ++k) {
        for (int c : kPlaneOrder) {
            if (table->plane[c][k] < minimum)
                minimum = table->plane[c][k];
        }
    }
    const float factor = 1.0f / minimum;
    for (int c = 0; c < kPlanes; ++c)
        for (int k = 0; k < kModeEntries; ++k)
            table->plane[c][k] = table->plane[c][k] * factor;
}

ZANDREL_EXPORT void zandrel_lensshading_calibration(calib_context* ctx)
{
    constexpr const char* kName = "zandrel_lensshading_calibration";
    if (ctx == nullptr)
        return;
    // Nothing is read or written through a null record pointer; one line
    // says which, as the other operations do.
    const uint8_t* eeprom = ctx->eeprom_buf;
    if (eeprom == nullptr) {
        ZANDREL_LOG(kName, 800, "%s:%d Null Pointer eeprom_buf\n");
        return;
    }
    void* record = ctx->lsc_tune_ptr;
    if (record == nullptr) {
        ZANDREL_LOG(kName, 800, "%s:%d Null Pointer lsc_tune_ptr\n");
        return;
    }
    const int32_t width = ctx->output_width;
    const int32_t height = ctx->output_height;

    // The three working tables live on this stack for the call.
    zandrel_lsc_working_tables work;
    rolloff_table* golden = table_at(record, LSC_GOLDEN_TABLE_OFFSET);

    // A plane left unwritten for want of scratch memory would give ratios
    // from stack garbage, so then no rolloff table is touched at all. The
    // golden table has been divided by 4095 already and stays so, as it
    // would after a successful call.
    if (!zandrel_lsc_prepare_working_tables(eeprom, golden, width, height, &work))
        return;

    for (int n = 0; n < kPasses; ++n) {
        rolloff_table* tables[kTablesPerPass];
        for (int t = 0; t < kTablesPerPass; ++t)
            tables[t] = rolloff_table_n(record, n + kPasses * t);
        correct_tables(tables, work);
        for (int t = 0; t < kTablesPerPass; ++t)
            zandrel_normalize_rolloff_table(tables[t]);
    }
}
