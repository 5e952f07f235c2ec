#include "plugin_host.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <tuple>
#include <shared_mutex>

#include "ovrada2_sensor_modules.h"
#include "plugin_file_check.h"

namespace zandrel_inspect {

namespace {

bool is_regular_file(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The nine words of the autofocus record from af_module_id on.
void read_af_words(const af_tune_record& record, uint16_t (&words)[9])
{
    std::memcpy(words, reinterpret_cast<const uint8_t*>(&record) + offsetof(af_tune_record, af_module_id), sizeof words);
}

// The host stand-in's configured actuator name and call counters are one
// for the process. Identification reads the counter, so it runs alone;
// camera starts may run together (each thread's log lines are its own, see
// ThreadLogScope) as long as they share one configured name, as every unit of
// a run does.
std::shared_mutex g_host_state;

// The configured name as the host stand-in keeps it: a pointer that stays
// valid for the life of the process, the same one for the same name, so that
// a start never leaves the host a pointer into memory another thread frees.
const char* lasting_name(const std::optional<std::string>& actuator)
{
    if (!actuator)
        return nullptr;
    static std::mutex mutex;
    static std::set<std::string> names;
    std::lock_guard<std::mutex> lock(mutex);
    return names.insert(*actuator).first->c_str();
}

} // namespace

bool load_plugin(const std::string& path, Plugin& plugin, std::string& error)
{
    if (!is_regular_file(path)) {
        struct stat st;
        error = stat(path.c_str(), &st) != 0 ? std::string("cannot open: ") + std::strerror(errno)
                                            : "not a regular file";
        return false;
    }
    // dlopen trusts the file's headers: a truncated file would end the tool
    // with SIGBUS inside the dynamic linker.
    if (!check_plugin_file(path, error)) {
        error = "plug-in will not load: " + error;
        return false;
    }
    // A name without a slash would send dlopen searching the library path.
    const std::string open_path = path.find('/') == std::string::npos ? "./" + path : path;
    dlerror();
    void* handle = dlopen(open_path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        // dlerror() begins with the path, which the caller's message names.
        const char* reason = dlerror();
        std::string text = reason ? reason : "unknown reason";
        if (text.compare(0, open_path.size() + 2, open_path + ": ") == 0)
            text.erase(0, open_path.size() + 2);
        error = "plug-in will not load: " + text;
        return false;
    }
    using OpenLibFn = const eeprom_operation_table* (*)();
    auto open_lib = reinterpret_cast<OpenLibFn>(dlsym(handle, "zandrel_eeprom_open_lib"));
    if (open_lib == nullptr) {
        dlclose(handle);
        error = "plug-in lacks the entry point zandrel_eeprom_open_lib";
        return false;
    }
    struct Required {
        const char* name;
        void** slot;
    };
    void* check = dlsym(handle, "zandrel_check_module_info");
    void* scale = dlsym(handle, "mesh_rolloff_V4_ScaleMesh_latest");
    for (const Required& r : {Required{"zandrel_check_module_info", &check},
                              Required{"mesh_rolloff_V4_ScaleMesh_latest", &scale}}) {
        if (*r.slot == nullptr) {
            dlclose(handle);
            error = std::string("plug-in lacks the exported function ") + r.name;
            return false;
        }
    }
    const eeprom_operation_table* table = open_lib();
    if (table == nullptr) {
        dlclose(handle);
        error = "zandrel_eeprom_open_lib returned no operation table";
        return false;
    }
    plugin.path = path;
    plugin.handle = handle;
    plugin.table = table;
    plugin.check_module_info = reinterpret_cast<CheckModuleFn>(check);
    plugin.scale_mesh = reinterpret_cast<ScaleMeshFn>(scale);
    plugin.normalize = reinterpret_cast<NormalizeFn>(dlsym(handle, "zandrel_normalize_rolloff_table"));
    plugin.qorin_actuator = static_cast<const char* const*>(dlsym(handle, "QORIN_ACTUATOR"));
    plugin.velta_actuator = static_cast<const char* const*>(dlsym(handle, "VELTA_ACTUATOR"));
    return true;
}

std::string actuator_variable(const char* const* variable, const char* otherwise)
{
    return variable != nullptr && *variable != nullptr ? *variable : otherwise;
}

std::string default_plugin_path()
{
    // ZANDREL_INSPECT_PLUGIN_NAME is the plug-in's file name and
    // ZANDREL_INSPECT_PLUGIN_RELATIVE its folder relative to the tool's in
    // the build tree ("../../src"): the relative candidates keep working when
    // the build tree is moved, the absolute path when only the tool is.
    static const char kName[] = ZANDREL_INSPECT_PLUGIN_NAME;
    char exe[4096];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n > 0) {
        exe[n] = '\0';
        std::string dir(exe);
        dir.erase(dir.find_last_of('/') + 1);
        for (const std::string& candidate :
             {dir + kName, dir + ZANDREL_INSPECT_PLUGIN_RELATIVE + "/" + kName, dir + "../lib/" + kName})
            if (is_regular_file(candidate))
                return candidate;
    }
    return ZANDREL_INSPECT_BUILT_PLUGIN;
}

Identification identify_module(const Plugin& plugin, uint8_t maker_id, const std::optional<std::string>& actuator)
{
    // The plug-in keeps no state: its answer for one maker id and one
    // configured name never changes, so each is asked once per loaded
    // plug-in (and the camera starts of a lot do not wait for it).
    static std::mutex cache_mutex;
    static std::map<std::tuple<const void*, uint8_t, const char*>, Identification> cache;
    const auto key = std::make_tuple(static_cast<const void*>(plugin.table), maker_id, lasting_name(actuator));
    {
        std::lock_guard<std::mutex> cached(cache_mutex);
        const auto it = cache.find(key);
        if (it != cache.end())
            return it->second;
    }
    std::unique_lock<std::shared_mutex> lock(g_host_state);
    ovrada_host_set_actuator_name(lasting_name(actuator));
    ovrada_host_reset_counters();
    const module_kind kind = plugin.check_module_info(maker_id);
    const bool asked = ovrada_host_actuator_name_calls() > 0;
    ovrada_host_set_actuator_name(nullptr);
    ovrada_host_reset_counters();
    const DecidedBy by = !asked                            ? DecidedBy::MakerId
                         : kind != MODULE_NOT_SUPPORTED ? DecidedBy::ActuatorName
                                                        : DecidedBy::Neither;
    std::lock_guard<std::mutex> cached(cache_mutex);
    cache[key] = Identification{kind, by};
    return Identification{kind, by};
}

CameraStartResult run_camera_start(const Plugin& plugin, const CameraStartInput& input)
{
    CameraStartResult result{};

    // The host's records, every byte of them holding the host's own pattern
    // until the host or the plug-in fills a field. Word storage keeps the
    // EEPROM image and the lens-shading record 4-byte aligned.
    std::unique_ptr<calib_context> ctx(new calib_context);
    std::unique_ptr<af_tune_record> af(new af_tune_record);
    std::unique_ptr<wb_golden_record> golden(new wb_golden_record);
    std::memset(ctx.get(), kHostPattern, sizeof *ctx);
    std::memset(af.get(), kHostPattern, sizeof *af);
    std::memset(golden.get(), kHostPattern, sizeof *golden);
    const wb_golden_record golden_before = *golden;

    const std::vector<uint8_t>& image = *input.image;
    std::vector<uint32_t> image_words((image.size() + 3) / 4);
    std::memcpy(image_words.data(), image.data(), image.size());

    const std::vector<uint8_t>& record = *input.lsc_record;
    std::vector<uint32_t> record_words((record.size() + 3) / 4);
    std::memcpy(record_words.data(), record.data(), record.size());
    result.lsc_before = record;

    ctx->crc_flags = input.crc_flags;
    ctx->eeprom_buf = reinterpret_cast<const uint8_t*>(image_words.data());
    ctx->wb_golden_ptr = golden.get();
    ctx->lsc_tune_ptr = record_words.data();
    ctx->af_tune_ptr = af.get();
    ctx->output_width = input.width;
    ctx->output_height = input.height;
    read_af_words(*af, result.af_before);

    // The stand-in host answers sensor_init_get_actuator_name with this.
    std::shared_lock<std::shared_mutex> lock(g_host_state);
    ovrada_host_set_actuator_name(lasting_name(input.actuator));
    ovrada_host_reset_counters();
    clear_captured_log();

    const eeprom_operation_table& table = *plugin.table;
    auto call = [&](int slot, calib_operation op) {
        if (op != nullptr) {
            op(ctx.get());
            result.slots.push_back(slot);
        }
    };
    call(0, table.get_calibration_items);
    call(1, table.format_calibration_data);
    // The items offered decide which calibrations the host runs.
    const uint32_t items[3] = {ctx->calib_items[CALIB_ITEM_AF], ctx->calib_items[CALIB_ITEM_WB],
                               ctx->calib_items[CALIB_ITEM_LSC]};
    if (input.call_all || items[0] == 1)
        call(3, table.autofocus_calibration);
    if (input.call_all || items[1] == 1)
        call(4, table.whitebalance_calibration);
    if (input.call_all || items[2] == 1)
        call(5, table.lensshading_calibration);
    if (table.get_actuator_name != nullptr) {
        const char* name = nullptr;
        table.get_actuator_name(ctx.get(), &name);
        result.slots.push_back(8);
        if (name != nullptr)
            result.actuator_name = std::string(name);
    }
    lock.unlock();

    std::memcpy(result.calib_items, ctx->calib_items, sizeof result.calib_items);
    std::memcpy(result.wb_ratio1, ctx->wb_ratio1, sizeof result.wb_ratio1);
    std::memcpy(result.wb_ratio2, ctx->wb_ratio2, sizeof result.wb_ratio2);
    result.wb_ratio3 = ctx->wb_ratio3;
    read_af_words(*af, result.af_after);
    std::memcpy(result.golden_wb[0], golden->golden_wb1, sizeof result.golden_wb[0]);
    std::memcpy(result.golden_wb[1], golden->golden_wb2, sizeof result.golden_wb[1]);
    std::memcpy(result.golden_wb[2], golden->golden_wb3, sizeof result.golden_wb[2]);
    result.golden_written = std::memcmp(golden.get(), &golden_before, sizeof golden_before) != 0;
    result.lsc_after.resize(record.size());
    std::memcpy(result.lsc_after.data(), record_words.data(), record.size());
    result.log = captured_log();
    return result;
}

} // namespace zandrel_inspect
