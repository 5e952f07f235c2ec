// SPDX-License-Identifier: Apache-2.0
/*
 * A plug-in whose actuator-name operation calls its own exported
 * mesh_rolloff_V4_ScaleMesh_latest, which only marks its output. Loaded
 * with --plugin, it shows whose code a camera start runs: were the tool to
 * export the plug-in copy it links, the call would bind to the tool's copy,
 * which rescales instead. Marked, the module is named VELTA; otherwise
 * QORIN.
 */
#include <stddef.h>

#include "zandrel_eeprom.h"

const char* QORIN_ACTUATOR = "ak7345";
const char* VELTA_ACTUATOR = "wv560";

static const float kMark = -1.0f;

__attribute__((noinline)) void mesh_rolloff_V4_ScaleMesh_latest(const float* src, float* dst, int32_t width,
                                                                 int32_t height)
{
    (void)src;
    (void)width;
    (void)height;
    dst[0] = kMark;
}

module_kind zandrel_check_module_info(uint8_t id)
{
    (void)id;
    return MODULE_QORIN;
}

golden_cal_source zandrel_goldenmodulecalibration_type(calib_context* ctx)
{
    return (ctx->crc_flags & CRC_GOLDENMODULEDATA_MASK) ? GOLDEN_MODULE_CAL_EEPROM : GOLDEN_MODULE_CAL_SOFTWARE;
}

const char* zandrel_get_actuator_name(calib_context* ctx, const char** name_out)
{
    float src[ROLLOFF_PLANE_ENTRIES] = {0};
    float dst[ROLLOFF_PLANE_ENTRIES] = {0};
    for (int i = 0; i < ROLLOFF_PLANE_ENTRIES; ++i)
        src[i] = 1.0f;
    mesh_rolloff_V4_ScaleMesh_latest(src, dst, ctx->output_width, ctx->output_height);
    const char* name = dst[0] == kMark ? VELTA_ACTUATOR : QORIN_ACTUATOR;
    *name_out = name;
    return name;
}

static const eeprom_operation_table kTable = {.get_actuator_name = zandrel_get_actuator_name};

const eeprom_operation_table* zandrel_eeprom_open_lib(void)
{
    return &kTable;
}
