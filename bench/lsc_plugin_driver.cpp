// SPDX-License-Identifier: Apache-2.0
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
//   lsc_plugin_driver same OLD NEW [CASES]
//       seeded plane rescales, renormalisations and whole calibrations
//       (any bit pattern, signalling NaNs, zeros of both signs, subnormals,
//       any 32-bit size) through both files; every output word must agree
//       bit for bit, but for quiet NaNs (see same_words)
//
// The record is restored before every operation call, outside the timed
// part. A plain steady_clock loop, so that it runs under qemu-arm where the
// benchmark library is not installed.
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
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
using normalize_fn = void (*)(rolloff_table*);

struct Plugin {
    calib_operation lensshading = nullptr;
    rescale_fn rescale = nullptr;
    normalize_fn normalize = nullptr;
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
    plugin->normalize = reinterpret_cast<normalize_fn>(dlsym(lib, "zandrel_normalize_rolloff_table"));
    if (open_lib == nullptr || plugin->rescale == nullptr || plugin->normalize == nullptr) {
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

// xorshift64*: fixed seeds, the same cases on every run and target.
struct Rng {
    uint64_t state;
    uint32_t next32()
    {
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        return static_cast<uint32_t>((state * 0x2545F4914F6CDD1Dull) >> 32);
    }
};

// A word as a gain: mostly plausible, often an edge value, sometimes any
// bit pattern.
uint32_t draw_word(Rng& rng)
{
    static const uint32_t kEdges[] = {0x00000000u, 0x80000000u, 0x7F800000u, 0xFF800000u, 0x7FC00000u,
                                      0x7FA5A5A5u, 0xFFA5A5A5u, 0x00000001u, 0x807FFFFFu, 0x3F800000u,
                                      0x3F7FFFFFu, 0xBF800000u, 0x7F7FFFFFu, 0x45800000u};
    const uint32_t kind = rng.next32() % 8;
    if (kind < 5) {
        const float gain = 0.25f + 3.75f * static_cast<float>(rng.next32() >> 8) / 16777216.0f;
        uint32_t bits;
        std::memcpy(&bits, &gain, 4);
        return bits;
    }
    if (kind < 7)
        return kEdges[rng.next32() % (sizeof kEdges / sizeof kEdges[0])];
    return rng.next32();
}

int32_t draw_size(Rng& rng, bool width)
{
    static const int32_t kWidths[] = {4208, 4144, 1024, 1052, 4209, 2104, 0, -1, INT32_MIN, INT32_MAX, 99, 4418};
    static const int32_t kHeights[] = {3120, 2332, 576, 780, 3121, 1560, 0, 1, INT32_MIN, INT32_MAX, 41, 3314};
    const uint32_t kind = rng.next32() % 4;
    if (kind == 0)
        return static_cast<int32_t>(rng.next32());
    if (kind == 1)
        return static_cast<int32_t>(width ? 100 + rng.next32() % 4318 : 42 + rng.next32() % 3272);
    return width ? kWidths[rng.next32() % 12] : kHeights[rng.next32() % 12];
}

bool is_quiet_nan(uint32_t w)
{
    return (w & 0x7FC00000u) == 0x7FC00000u;
}

// Word for word equal, except that any two quiet NaNs match: where two
// NaNs meet in one operation the hardware passes one of them on (x86-64 the
// first operand's, ARM by its own rule), and which operand comes first is
// the compiler's choice in every product. Everything else counts, a
// signalling NaN that one build leaves unquieted included.
bool same_words(const uint32_t* a, const uint32_t* b, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        if (a[i] != b[i] && !(is_quiet_nan(a[i]) && is_quiet_nan(b[i])))
            return false;
    return true;
}

int run_same(const char* old_path, const char* new_path, int cases)
{
    Plugin old_plugin;
    Plugin new_plugin;
    if (!load_plugin(old_path, &old_plugin) || !load_plugin(new_path, &new_plugin))
        return 1;
    Rng rng{0x5A4E4452454Cull};
    int differing = 0;
    for (int n = 0; n < cases; ++n) {
        uint32_t src[ROLLOFF_PLANE_ENTRIES];
        for (uint32_t& w : src)
            w = draw_word(rng);
        const int32_t width = draw_size(rng, true), height = draw_size(rng, false);
        uint32_t dst[2][ROLLOFF_PLANE_ENTRIES];
        for (auto& d : dst)
            std::fill(d, d + ROLLOFF_PLANE_ENTRIES, 0x7FA5A5A5u);
        old_plugin.rescale(reinterpret_cast<const float*>(src), reinterpret_cast<float*>(dst[0]), width, height);
        new_plugin.rescale(reinterpret_cast<const float*>(src), reinterpret_cast<float*>(dst[1]), width, height);
        if (!same_words(dst[0], dst[1], ROLLOFF_PLANE_ENTRIES)) {
            std::printf("rescale case %d (%d x %d) differs\n", n, width, height);
            ++differing;
        }
        // The same words as a table to renormalise; every fourth one of
        // gains of 1 or more, whose factor is exactly 1.
        rolloff_table tables[2];
        uint32_t* words = reinterpret_cast<uint32_t*>(&tables[0]);
        for (size_t i = 0; i < sizeof(rolloff_table) / 4; ++i) {
            words[i] = src[i % ROLLOFF_PLANE_ENTRIES];
            if (n % 4 == 0 && (words[i] & 0x7F800000u) != 0x7F800000u)
                words[i] = (words[i] & 0x7FFFFFFFu) | 0x3F800000u;
        }
        tables[1] = tables[0];
        old_plugin.normalize(&tables[0]);
        new_plugin.normalize(&tables[1]);
        if (!same_words(reinterpret_cast<const uint32_t*>(&tables[0]), reinterpret_cast<const uint32_t*>(&tables[1]),
                        sizeof(rolloff_table) / 4)) {
            std::printf("renormalisation case %d differs\n", n);
            ++differing;
        }
    }
    for (int n = 0; n < cases / 10; ++n) {
        std::vector<uint32_t> record(LSC_TUNE_MIN_SIZE / 4);
        for (uint32_t& w : record)
            w = draw_word(rng);
        std::vector<uint8_t> eeprom(EEPROM_MIN_SIZE);
        for (uint8_t& b : eeprom)
            b = static_cast<uint8_t>(rng.next32());
        std::vector<uint32_t> records[2] = {record, record};
        calib_context ctx = {};
        ctx.eeprom_buf = eeprom.data();
        ctx.output_width = draw_size(rng, true);
        ctx.output_height = draw_size(rng, false);
        const Plugin* plugins[2] = {&old_plugin, &new_plugin};
        for (int p = 0; p < 2; ++p) {
            ctx.lsc_tune_ptr = records[p].data();
            plugins[p]->lensshading(&ctx);
            plugins[p]->lensshading(&ctx); // a second call works on the first one's results
        }
        if (!same_words(records[0].data(), records[1].data(), records[0].size())) {
            std::printf("calibration case %d (%d x %d) differs\n", n, ctx.output_width, ctx.output_height);
            ++differing;
        }
    }
    std::printf("%d rescales, %d renormalisations and %d calibrations compared bit for bit: %d differ\n", cases,
                cases, cases / 10, differing);
    return differing == 0 ? 0 : 1;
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
    if (mode == "same" && (argc == 4 || argc == 5))
        return run_same(argv[2], argv[3], argc == 5 ? std::max(1, std::atoi(argv[4])) : 20000);
    std::fprintf(stderr,
                 "usage: lsc_plugin_driver calls PLUGIN slot5|rescale COUNT\n"
                 "       lsc_plugin_driver compare OLD NEW [ROUNDS]\n"
                 "       lsc_plugin_driver same OLD NEW [CASES]\n");
    return 2;
}
