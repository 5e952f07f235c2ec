// SPDX-License-Identifier: Apache-2.0
#include "unit/plugin_host.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "lsc/lsc_internal.h"
#include "unit/plugin_file_check.h"

namespace zandrel_inspect {

namespace {

bool is_regular_file(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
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
    // The report asks the loaded file, not the tool, for these decisions.
    void* check = dlsym(handle, "zandrel_check_module_info");
    void* golden_type = dlsym(handle, "zandrel_goldenmodulecalibration_type");
    for (const auto& required : {std::make_pair("zandrel_check_module_info", check),
                                 std::make_pair("zandrel_goldenmodulecalibration_type", golden_type)}) {
        if (required.second == nullptr) {
            dlclose(handle);
            error = std::string("plug-in lacks the exported function ") + required.first;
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
    zandrel_host::PluginOperations& ops = plugin.operations;
    ops.table = table;
    ops.check_module_info = reinterpret_cast<module_kind (*)(uint8_t)>(check);
    ops.goldenmodulecalibration_type = reinterpret_cast<golden_cal_source (*)(calib_context*)>(golden_type);
    ops.qorin_actuator = static_cast<const char* const*>(dlsym(handle, "QORIN_ACTUATOR"));
    ops.velta_actuator = static_cast<const char* const*>(dlsym(handle, "VELTA_ACTUATOR"));
    // The working tables come from the plug-in's objects linked into the
    // tool: the function is internal to the library, so the loaded file
    // does not export it. The tool exports nothing of that copy (its
    // dynamic list names only __android_log_print), so the loaded file's
    // own calls never bind to it.
    ops.prepare_working_tables = zandrel_lsc_prepare_working_tables;
    plugin.normalize = reinterpret_cast<NormalizeFn>(dlsym(handle, "zandrel_normalize_rolloff_table"));
    return true;
}

std::string actuator_variable(const char* const* variable, const char* otherwise)
{
    return variable != nullptr && *variable != nullptr ? *variable : otherwise;
}

std::string default_plugin_path()
{
    // ZANDREL_INSPECT_PLUGIN_NAME is the plug-in's file name and
    // ZANDREL_INSPECT_PLUGIN_INSTALLED its folder relative to the tool's
    // ("../lib/<triplet>/zandrel-eeprom/host"): the installed tree's, which
    // the build tree mirrors beside the built tool. That one place, and no
    // other: an installed tool never reaches for a file of some build tree,
    // and no build path is compiled in. Either tree keeps working when it is
    // moved. Without /proc the relative name is the answer, and the open
    // fails with it.
    static const char kRelative[] = ZANDREL_INSPECT_PLUGIN_INSTALLED "/" ZANDREL_INSPECT_PLUGIN_NAME;
    char exe[4096];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0)
        return kRelative;
    exe[n] = '\0';
    std::string dir(exe);
    dir.erase(dir.find_last_of('/') + 1);
    return dir + kRelative;
}

DecidedBy decided_by(const zandrel_host::CameraStartResult& start)
{
    if (!start.asked_host_for_actuator)
        return DecidedBy::MakerId;
    return start.kind != MODULE_NOT_SUPPORTED ? DecidedBy::ActuatorName : DecidedBy::Neither;
}

} // namespace zandrel_inspect
