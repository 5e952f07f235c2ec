#include "direct_start.h"

#include <cstring>

#include "log_capture.h"
#include "ovrada2_sensor_modules.h"

namespace {

float float_at(const std::vector<uint8_t>& record, size_t offset)
{
    float v;
    std::memcpy(&v, &record[offset], sizeof v);
    return v;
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
    DirectStart d;
    d.ctx.reset(new calib_context);
    d.af.reset(new af_tune_record);
    d.golden.reset(new wb_golden_record);
    std::memset(d.ctx.get(), 0xA5, sizeof *d.ctx);
    std::memset(d.af.get(), 0xA5, sizeof *d.af);
    std::memset(d.golden.get(), 0xA5, sizeof *d.golden);
    std::vector<uint32_t> image_words((image.size() + 3) / 4);
    std::memcpy(image_words.data(), image.data(), image.size());
    std::vector<uint32_t> record_words((record.size() + 3) / 4);
    std::memcpy(record_words.data(), record.data(), record.size());
    d.record_before = record;

    // The ratio first, from the record as the host filled it.
    for (int c = 0; c < ROLLOFF_PLANE_COUNT; ++c) {
        float unit[ROLLOFF_PLANE_ENTRIES], golden[ROLLOFF_PLANE_ENTRIES];
        for (int i = 0; i < ROLLOFF_PLANE_ENTRIES; ++i) {
            const size_t at = EEPROM_LSC_PLANE0_OFFSET + EEPROM_LSC_PLANE_BYTES * c + 2 * i;
            unit[i] = static_cast<float>(image[at] | image[at + 1] << 8) / 4095.0f;
            golden[i] = float_at(record, LSC_GOLDEN_TABLE_OFFSET + offsetof(rolloff_table, plane) +
                                             sizeof(float) * (ROLLOFF_PLANE_ENTRIES * c + i)) /
                        4095.0f;
        }
        float unit_mode[ROLLOFF_MODE_MESH_ENTRIES], golden_mode[ROLLOFF_MODE_MESH_ENTRIES];
        mesh_rolloff_V4_ScaleMesh_latest(unit, unit_mode, width, height);
        mesh_rolloff_V4_ScaleMesh_latest(golden, golden_mode, width, height);
        for (int k = 0; k < ROLLOFF_MODE_MESH_ENTRIES; ++k)
            d.ratio[c][k] = golden_mode[k] / unit_mode[k];
    }

    calib_context* ctx = d.ctx.get();
    ctx->crc_flags = crc_flags;
    ctx->eeprom_buf = reinterpret_cast<const uint8_t*>(image_words.data());
    ctx->wb_golden_ptr = d.golden.get();
    ctx->lsc_tune_ptr = record_words.data();
    ctx->af_tune_ptr = d.af.get();
    ctx->output_width = width;
    ctx->output_height = height;
    ovrada_host_set_actuator_name(actuator ? actuator->c_str() : nullptr);
    clear_captured_log();

    const eeprom_operation_table* table = zandrel_eeprom_open_lib();
    table->get_calibration_items(ctx);
    table->format_calibration_data(ctx);
    if (ctx->calib_items[CALIB_ITEM_AF] == 1)
        table->autofocus_calibration(ctx);
    if (ctx->calib_items[CALIB_ITEM_WB] == 1)
        table->whitebalance_calibration(ctx);
    if (ctx->calib_items[CALIB_ITEM_LSC] == 1)
        table->lensshading_calibration(ctx);
    table->get_actuator_name(ctx, &d.actuator);

    d.log = captured_texts();
    ovrada_host_set_actuator_name(nullptr);
    d.record_after.resize(record.size());
    std::memcpy(d.record_after.data(), record_words.data(), record.size());
    // The image and the record copies end with this call.
    ctx->eeprom_buf = nullptr;
    ctx->lsc_tune_ptr = nullptr;
    return d;
}
