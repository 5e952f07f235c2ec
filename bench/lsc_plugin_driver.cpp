// Drives built plug-in files through dlopen, as the host loads them, for
// the lens-shading measurements that compare two builds:
//
//   lsc_plugin_driver calls PLUGIN slot5|rescale COUNT
//       COUNT calls of the lens-shading operation (slot 5, 4208 x 3120) or
//       of one plane rescale; scripts/lsc_callgrind.sh counts the
//       instructions inside them with callgrind
//   lsc_plugin_driver compare OLD NEW [ROUNDS]
//       wall time per call of both files in one process, interleaved round
//       by round, median of ROUNDS (default 15); prints old/new
//
// The record is restored before every operation call, outside the timed
// part. A plain steady_clock loop, so that it runs under qemu-arm where the
// benchmark library is not installed.
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "zandrel_eeprom.h"

#include "lsc_inputs.h"

namespace {

constexpr int32_t kWidth = 4208;
constexpr int32_t kHeight = 3120;

using open_lib_fn = const eeprom_operation_table* (*)(void);
using rescale_fn = void (*)(const float*, float*, int32_t, int32_t);

struct Plugin {
    calib_operation lensshading = nullptr;
    rescale_fn rescale = nullptr;
};

// RTLD_LOCAL keeps two builds of the same names apart in one process.
bool load_plugin(const char* path, Plugin* plugin)
{
    void* lib = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr) {
        std::fprintf(stderr, "lsc_plugin_driver: %s\n", dlerror());
        return false;
    }
    const auto open_lib = reinterpret_cast<open_lib_fn>(dlsym(lib, "zandrel_eeprom_open_lib"));
    plugin->rescale = reinterpret_cast<rescale_fn>(dlsym(lib, "mesh_rolloff_V4_ScaleMesh_latest"));
    if (open_lib == nullptr || plugin->rescale == nullptr) {
        std::fprintf(stderr, "lsc_plugin_driver: %s lacks the plug-in's exports\n", path);
        return false;
    }
    plugin->lensshading = open_lib()->lensshading_calibration;
    return true;
}

struct Workload {
    zandrel_bench::LensShadingInputs inputs;
    std::vector<float> plane = zandrel_bench::shading_plane(1.5f);
    float dst[ROLLOFF_PLANE_ENTRIES] = {};
    calib_context ctx = {};

    Workload()
    {
        ctx.eeprom_buf = inputs.eeprom.data();
        ctx.lsc_tune_ptr = inputs.record.data();
        ctx.output_width = kWidth;
        ctx.output_height = kHeight;
    }
};

using clock_type = std::chrono::steady_clock;

// Nanoseconds per call over `calls` calls of the operation, each on a
// freshly restored record; only the calls are timed.
double time_lensshading(const Plugin& plugin, Workload& work, int calls)
{
    clock_type::duration spent{};
    for (int i = 0; i < calls; ++i) {
        work.inputs.restore();
        const auto start = clock_type::now();
        plugin.lensshading(&work.ctx);
        spent += clock_type::now() - start;
    }
    return std::chrono::duration<double, std::nano>(spent).count() / calls;
}

double time_rescale(const Plugin& plugin, Workload& work, int calls)
{
    const auto start = clock_type::now();
    for (int i = 0; i < calls; ++i)
        plugin.rescale(work.plane.data(), work.dst, kWidth, kHeight);
    const clock_type::duration spent = clock_type::now() - start;
    return std::chrono::duration<double, std::nano>(spent).count() / calls;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

int run_calls(const char* path, const std::string& what, int count)
{
    Plugin plugin;
    if (!load_plugin(path, &plugin))
        return 1;
    Workload work;
    if (what == "slot5") {
        for (int i = 0; i < count; ++i) {
            work.inputs.restore();
            plugin.lensshading(&work.ctx);
        }
    } else if (what == "rescale") {
        for (int i = 0; i < count; ++i)
            plugin.rescale(work.plane.data(), work.dst, kWidth, kHeight);
    } else {
        std::fprintf(stderr, "lsc_plugin_driver: unknown call '%s' (slot5 or rescale)\n", what.c_str());
        return 2;
    }
    return 0;
}

int run_compare(const char* old_path, const char* new_path, int rounds)
{
    Plugin old_plugin;
    Plugin new_plugin;
    if (!load_plugin(old_path, &old_plugin) || !load_plugin(new_path, &new_plugin))
        return 1;
    Workload work;
    constexpr int kOperationCalls = 50;
    constexpr int kRescaleCalls = 400;
    std::vector<double> old_op, new_op, old_plane, new_plane;
    for (int r = 0; r < rounds; ++r) {
        old_op.push_back(time_lensshading(old_plugin, work, kOperationCalls));
        new_op.push_back(time_lensshading(new_plugin, work, kOperationCalls));
        old_plane.push_back(time_rescale(old_plugin, work, kRescaleCalls));
        new_plane.push_back(time_rescale(new_plugin, work, kRescaleCalls));
    }
    const double op_old = median(old_op), op_new = median(new_op);
    const double plane_old = median(old_plane), plane_new = median(new_plane);
    std::printf("%-34s %12s %12s %8s\n", "median ns per call", "old", "new", "old/new");
    std::printf("%-34s %12.0f %12.0f %8.2f\n", "lens-shading calibration 4208x3120", op_old, op_new, op_old / op_new);
    std::printf("%-34s %12.0f %12.0f %8.2f\n", "one plane rescale 4208x3120", plane_old, plane_new,
                plane_old / plane_new);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "calls" && argc == 5)
        return run_calls(argv[2], argv[3], std::atoi(argv[4]));
    if (mode == "compare" && (argc == 4 || argc == 5))
        return run_compare(argv[2], argv[3], argc == 5 ? std::max(1, std::atoi(argv[4])) : 15);
    std::fprintf(stderr,
                 "usage: lsc_plugin_driver calls PLUGIN slot5|rescale COUNT\n"
                 "       lsc_plugin_driver compare OLD NEW [ROUNDS]\n");
    return 2;
}
