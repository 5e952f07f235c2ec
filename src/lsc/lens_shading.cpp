// Placeholder: the lens-shading calibration arrives with the lens-shading work.
#include "zandrel_eeprom.h"

#include "common/export.h"
#include "lsc/lsc_internal.h"

void zandrel_scale_rolloff_table(const rolloff_table* src, rolloff_table* dst, int32_t width, int32_t height)
{
    for (int c = 0; c < ROLLOFF_PLANE_COUNT; ++c)
        mesh_rolloff_V4_ScaleMesh_latest(src->plane[c], dst->plane[c], width, height);
}

ZANDREL_EXPORT void zandrel_normalize_rolloff_table(rolloff_table* table)
{
    (void)table;
}

ZANDREL_EXPORT void zandrel_lensshading_calibration(calib_context* ctx)
{
    (void)ctx;
}
