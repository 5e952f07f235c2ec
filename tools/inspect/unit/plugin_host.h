// SPDX-License-Identifier: Apache-2.0
// The tool's host side: it loads the plug-in as the camera framework does
// and hands its operations to the host model (platform/host_model), which
// owns the records and runs the camera start. The host stand-in
// libovrada2_sensor_modules, which the tool links, answers the plug-in's
// question for the configured actuator name.
#ifndef ZANDREL_INSPECT_UNIT_PLUGIN_HOST_H
#define ZANDREL_INSPECT_UNIT_PLUGIN_HOST_H

#include <string>

#include "camera_start.h"
#include "zandrel_eeprom.h"

namespace zandrel_inspect {

using NormalizeFn = void (*)(rolloff_table* table);

struct Plugin {
    std::string path;
    void* handle = nullptr;
    // The loaded file's table, identification and actuator variables; the
    // working tables from the plug-in's objects linked into the tool.
    zandrel_host::PluginOperations operations;
    NormalizeFn normalize = nullptr; // optional: only the consistency check uses it
};

// The current value of an actuator-name variable, or `otherwise`.
std::string actuator_variable(const char* const* variable, const char* otherwise);

// dlopen + dlsym of the entry point and of the exported names the report
// needs. On failure returns false with a one-line reason (without the path).
// The library stays loaded for the life of the process.
bool load_plugin(const std::string& path, Plugin& plugin, std::string& error);

// The plug-in built with the tool: one beside the executable, or where the
// build tree puts it relative to the executable, or in ../lib of an
// installed tool, else the path of the build it came from.
std::string default_plugin_path();

// What decided the plug-in's identification. It asks the host for the
// actuator name only when the maker id is none of the ids it knows, so
// whether slot 8 asked tells which.
enum class DecidedBy { MakerId, ActuatorName, Neither };
DecidedBy decided_by(const zandrel_host::CameraStartResult& start);

} // namespace zandrel_inspect

#endif
