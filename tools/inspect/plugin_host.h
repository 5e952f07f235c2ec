// The tool's host side: it loads the plug-in as the camera framework does,
// owns the records, and runs one camera start with the operations in the
// order of their slots. The host stand-in libovrada2_sensor_modules, which
// the tool links, answers the plug-in's question for the configured
// actuator name.
#ifndef ZANDREL_TOOLS_PLUGIN_HOST_H
#define ZANDREL_TOOLS_PLUGIN_HOST_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "log_capture.h"
#include "zandrel_eeprom.h"

namespace zandrel_inspect {

using ScaleMeshFn = void (*)(const float* src, float* dst, int32_t width, int32_t height);
using CheckModuleFn = module_kind (*)(uint8_t id);
using NormalizeFn = void (*)(rolloff_table* table);

struct Plugin {
    std::string path;
    void* handle = nullptr;
    const eeprom_operation_table* table = nullptr;
    CheckModuleFn check_module_info = nullptr;
    ScaleMeshFn scale_mesh = nullptr;
    NormalizeFn normalize = nullptr; // optional: only the consistency check uses it
    // The exported actuator-name variables (optional), for messages.
    const char* const* qorin_actuator = nullptr;
    const char* const* velta_actuator = nullptr;
};

// The current value of an actuator-name variable, or `otherwise`.
std::string actuator_variable(const char* const* variable, const char* otherwise);

// dlopen + dlsym of the entry point and of the exported helpers the report
// needs. On failure returns false with a one-line reason (without the path).
// The library stays loaded for the life of the process.
bool load_plugin(const std::string& path, Plugin& plugin, std::string& error);

// The plug-in built with the tool: one beside the executable, or where the
// build tree puts it relative to the executable, or in ../lib of an
// installed tool, else the path of the build it came from.
std::string default_plugin_path();

// How the plug-in identified a module: the kind, and what decided it. The
// plug-in asks the host for the actuator name only when the maker id is none
// of the ids it knows, so the host stand-in's call counter tells which.
enum class DecidedBy { MakerId, ActuatorName, Neither };
struct Identification {
    module_kind kind;
    DecidedBy decided_by;
};

// Identification of this maker id on a host configured with this actuator
// name (none: the host answers null).
Identification identify_module(const Plugin& plugin, uint8_t maker_id, const std::optional<std::string>& actuator);

struct CameraStartInput {
    const std::vector<uint8_t>* image = nullptr; // >= EEPROM_MIN_SIZE bytes
    uint8_t crc_flags = 0;
    std::optional<std::string> actuator; // the host's configured actuator name
    int32_t width = 0;
    int32_t height = 0;
    const std::vector<uint8_t>* lsc_record = nullptr; // >= LSC_TUNE_MIN_SIZE bytes
    // A host calls slots 3, 4 and 5 only for the items offered; with this
    // set, the tool calls them all, to see what lens shading would do.
    bool call_all = false;
};

// Filler of every host byte before the start, so that what the plug-in wrote
// can be told from what it left. An autofocus word the plug-in sets to
// 0xA5A5 would read as not written; the codes of a 10-bit actuator driver
// never come near it.
constexpr uint8_t kHostPattern = 0xA5;

struct CameraStartResult {
    // Slots called, in order.
    std::vector<int> slots;
    uint32_t calib_items[CALIB_ITEM_COUNT];
    float wb_ratio1[WB_RATIO_ENTRIES];
    float wb_ratio2[WB_RATIO_ENTRIES];
    float wb_ratio3;
    // The nine words from af_module_id on, before (the host's pattern) and
    // after the start.
    uint16_t af_before[9];
    uint16_t af_after[9];
    // golden_wb1, golden_wb2, golden_wb3 after the start, and whether the
    // plug-in changed them.
    float golden_wb[3][WB_RATIO_ENTRIES];
    bool golden_written;
    // The lens-shading record as the host filled it and after the start.
    std::vector<uint8_t> lsc_before;
    std::vector<uint8_t> lsc_after;
    // What slot 8 stored (nullopt for a null pointer).
    std::optional<std::string> actuator_name;
    std::vector<LogLine> log;
};

CameraStartResult run_camera_start(const Plugin& plugin, const CameraStartInput& input);

} // namespace zandrel_inspect

#endif
