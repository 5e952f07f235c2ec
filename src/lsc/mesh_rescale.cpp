// Placeholder: the mesh rescaler arrives with the lens-shading work.
#include "zandrel_eeprom.h"

#include "common/export.h"

ZANDREL_EXPORT void mesh_rolloff_V4_ScaleMesh_latest(const float* src, float* dst, int32_t width, int32_t height)
{
    (void)src;
    (void)dst;
    (void)width;
    (void)height;
}
