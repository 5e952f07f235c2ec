// SPDX-License-Identifier: Apache-2.0
// Lens-shading calibration (slot 5): the host's twelve rolloff tables are
// multiplied, node by node and channel by channel, by the ratio of the
// golden module's gain to this unit's gain on the sensor mode's 13 x 10
// mesh, and each table is then scaled so that its smallest gain is 1.
#include <stddef.h>
#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include "common/float_semantics.h"
#include "zandrel_eeprom.h"

#include "common/export.h"
#include "common/fixed_point.h"
#include "common/le_bytes.h"
#include "common/log.h"
#include "lsc/lsc_internal.h"

ZANDREL_FLOAT_CODE_BEGIN

// No product here is added to anything, so none can be fused
// (common/float_semantics.h): they stay plain, and the host's vector unit
// forms them four at a time.

namespace {

constexpr int kModeEntries = ROLLOFF_MODE_MESH_ENTRIES; // 130
constexpr int kPlanes = ROLLOFF_PLANE_COUNT;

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

// The golden/unit ratio at every entry of the 13 x 10 mesh, formed once and
// used for all twelve tables (2080 bytes on the operation's stack, beside
// the working tables; nothing on the heap). No ratio is tested: a unit gain
// of 0 gives +inf or NaN, as IEEE arithmetic has it.
struct ratio_mesh {
    float plane[kPlanes][kModeEntries];
};

void form_ratios(ratio_mesh* ratios, const zandrel_lsc_working_tables& work)
{
    for (int c = 0; c < kPlanes; ++c)
        for (int k = 0; k < kModeEntries; ++k)
            ratios->plane[c][k] = zandrel_lsc_ratio(work, c, k);
}

// The minimum of a table is sought over entries 0 to 129, and within each
// entry over plane 0, 3, 1, 2 in this order; the order only matters between
// +0.0 and -0.0 (the first one seen stays). The comparison is ordered and
// strict: NaN and +inf never become the minimum.
constexpr int kMinimumPlaneOrder[kPlanes] = {0, 3, 1, 2};

void lower_minimum(float* minimum, float value)
{
    if (value < *minimum)
        *minimum = value;
}

// The minimum of entries 0 to 129 in the order above, from 1.0.
float ordered_minimum(const rolloff_table& table)
{
    float minimum = 1.0f;
    for (int k = 0; k < kModeEntries; ++k) {
        lower_minimum(&minimum, table.plane[kMinimumPlaneOrder[0]][k]);
        lower_minimum(&minimum, table.plane[kMinimumPlaneOrder[1]][k]);
        lower_minimum(&minimum, table.plane[kMinimumPlaneOrder[2]][k]);
        lower_minimum(&minimum, table.plane[kMinimumPlaneOrder[3]][k]);
    }
    return minimum;
}

// Entry k of a plane times its ratio, in single precision and written back;
// the product lowers one lane's minimum.
void correct_entry(float* entry, float ratio, float* lane)
{
    const float p = *entry * ratio;
    *entry = p;
    lower_minimum(lane, p);
}

// Four consecutive entries, each lowering its own lane. SSE's minps keeps
// its second operand unless the first is smaller, which is lower_minimum
// lane by lane (NaN never enters, an equal value never replaces), and its
// products and stores are those of the scalar form. 32-bit ARM takes the
// scalar form: its vector unit flushes subnormals to zero.
void correct_four(float* entries, const float* ratio, float* lane)
{
#if defined(__SSE__)
    const __m128 products = _mm_mul_ps(_mm_loadu_ps(entries), _mm_loadu_ps(ratio));
    _mm_storeu_ps(entries, products);
    _mm_storeu_ps(lane, _mm_min_ps(products, _mm_loadu_ps(lane)));
#else
    for (int l = 0; l < 4; ++l)
        correct_entry(entries + l, ratio[l], lane + l);
#endif
}

// Entries 0 to 129 of every plane times the ratio at the same entry;
// returns the ordered minimum of the products, so that the renormalisation
// needs no pass of its own to find it. The minimum is kept in eight lanes,
// entry k of each plane lowering lane k % 8 (entries 128 and 129 lanes 0
// and 1): independent chains of comparisons, four of them at a time where
// a vector unit forms them. Values that compare equal have the same bits
// but for +0.0 and -0.0, so the lanes' smallest value is the ordered
// minimum unless it is a zero; then the ordered search over the products
// says which zero it meets first.
constexpr int kLanes = 8;
constexpr int kWholeLaneEntries = kModeEntries / kLanes * kLanes; // 128

float correct_table(rolloff_table* table, const ratio_mesh& ratios)
{
    float lane[kLanes] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    for (int c = 0; c < kPlanes; ++c) {
        float* entries = table->plane[c];
        const float* ratio = ratios.plane[c];
        for (int k = 0; k < kWholeLaneEntries; k += kLanes) {
            correct_four(entries + k, ratio + k, lane);
            correct_four(entries + k + 4, ratio + k + 4, lane + 4);
        }
        for (int k = kWholeLaneEntries; k < kModeEntries; ++k)
            correct_entry(entries + k, ratio[k], &lane[k - kWholeLaneEntries]);
    }
    float minimum = 1.0f;
    for (float m : lane)
        lower_minimum(&minimum, m);
    return minimum == 0.0f ? ordered_minimum(*table) : minimum;
}

// One rounded reciprocal is multiplied in, so the smallest entry comes out
// as 1.0 or 0.99999994. A minimum of 1.0 gives a factor of exactly 1.0, and
// the multiplication is still made: it quiets a signalling NaN.
void scale_to_minimum(rolloff_table* table, float minimum)
{
    const float factor = 1.0f / minimum;
    // In groups of eight, as the correction goes: the host's vector unit
    // multiplies them four at a time.
    for (int c = 0; c < kPlanes; ++c) {
        float* entries = table->plane[c];
        for (int k = 0; k < kWholeLaneEntries; k += kLanes)
            for (int l = 0; l < kLanes; ++l)
                entries[k + l] = entries[k + l] * factor;
        for (int k = kWholeLaneEntries; k < kModeEntries; ++k)
            entries[k] = entries[k] * factor;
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
// multiplied by exactly 1.
ZANDREL_EXPORT void zandrel_normalize_rolloff_table(rolloff_table* table)
{
    scale_to_minimum(table, ordered_minimum(*table));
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

    // Each table is multiplied by the ratios and renormalised with the
    // minimum of its products. The tables overlap neither one another nor
    // the working tables, so taking them one after another, 0 to 11, gives
    // what passes of tables n, n + 3, n + 6 and n + 9 give: every product
    // and every minimum is the same.
    ratio_mesh ratios;
    form_ratios(&ratios, work);
    for (int n = 0; n < LSC_ROLLOFF_TABLE_COUNT; ++n) {
        rolloff_table* table = rolloff_table_n(record, n);
        scale_to_minimum(table, correct_table(table, ratios));
    }
}

ZANDREL_FLOAT_CODE_END
