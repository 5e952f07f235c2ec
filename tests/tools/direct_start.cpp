// SPDX-License-Identifier: Apache-2.0
#include "direct_start.h"

#include <cstring>

#include "linked_plugin.h"
#include "lsc/lsc_internal.h"

namespace {

float float_at(const std::vector<uint8_t>& record, size_t offset)
{
    float v;
    std::memcpy(&v, &record[offset], sizeof v);
    return v;
}

template <typename T>
std::unique_ptr<T> record_from(const std::vector<uint8_t>& bytes)
{
    std::unique_ptr<T> record(new T);
    std::memcpy(record.get(), bytes.data(), sizeof(T));
    return record;
}

} // namespace

float DirectStart::rolloff_after(int table, int plane, int entry) const
{
    return float_at(record_after, LSC_ROLLOFF_TABLE_OFFSET(table) + offsetof(rolloff_table, plane) +
                                      sizeof(float) * (ROLLOFF_PLANE_ENTRIES * plane + entry));
}

float DirectStart::golden_after(int plane, int entry) const
{
    return float_at(record_after, LSC_GOLDEN_TABLE_OFFSET + offsetof(rolloff_table, plane) +
                                      sizeof(float) * (ROLLOFF_PLANE_ENTRIES * plane + entry));
}

DirectStart run_direct_start(const std::vector<uint8_t>& image, const std::vector<uint8_t>& record, uint8_t crc_flags,
                             const std::optional<std::string>& actuator, int32_t width, int32_t height)
{
    zandrel_host::CameraStartInput input;
    input.image = &image;
    input.crc_flags = crc_flags;
    input.actuator = actuator;
    input.width = width;
    input.height = height;
    input.lsc_record = &record;
    const zandrel_host::CameraStartResult start = zandrel_host::camera_start(zandrel_host::linked_plugin(), input);

    DirectStart d;
    d.ctx = record_from<calib_context>(start.context);
    d.ctx->eeprom_buf = nullptr;
    d.ctx->wb_golden_ptr = nullptr;
    d.ctx->lsc_tune_ptr = nullptr;
    d.ctx->af_tune_ptr = nullptr;
    d.af = record_from<af_tune_record>(start.autofocus);
    d.golden = record_from<wb_golden_record>(start.golden_wb);
    d.record_before = start.lsc_before;
    d.record_after = start.lsc_after;
    d.actuator = start.actuator_pointer;
    for (const LogLine& line : start.log)
        d.log.push_back(line.text);
    for (int c = 0; c < ROLLOFF_PLANE_COUNT; ++c)
        for (int k = 0; k < ROLLOFF_MODE_MESH_ENTRIES; ++k)
            d.ratio[c][k] = zandrel_lsc_ratio(*start.working_tables, c, k);
    return d;
}
