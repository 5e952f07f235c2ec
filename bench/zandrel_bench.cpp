// SPDX-License-Identifier: Apache-2.0
// Cost of the lens-shading path: one 17 x 13 plane rescaled to the 13 x 10
// mesh of each sensor mode, and the whole calibration (eight plane rescales,
// the golden division, the correction and renormalisation of the twelve
// rolloff tables), on the host model's records. "allocs" and "frees" are
// the plug-in's heap calls per call of the operation. Last, one camera
// start through the host model as the tool and the tests run it.
//
//   build/bench/bench/zandrel_bench
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "linked_plugin.h"
#include "log_capture.h"
#include "lsc_model.h"
#include "zandrel_eeprom.h"

#include "lsc_inputs.h"

extern "C" void* __real_malloc(size_t size);
extern "C" void __real_free(void* p);

namespace {

// Single-threaded: the benchmarks run one thread.
uint64_t g_mallocs = 0;
uint64_t g_frees = 0;

} // namespace

extern "C" void* __wrap_malloc(size_t size)
{
    ++g_mallocs;
    return __real_malloc(size);
}

extern "C" void __wrap_free(void* p)
{
    if (p != nullptr)
        ++g_frees;
    __real_free(p);
}

namespace {

using zandrel_bench::shading_plane;

class AllocationCounters {
public:
    AllocationCounters() : mallocs_(g_mallocs), frees_(g_frees) {}
    void report(benchmark::State& state) const
    {
        state.counters["allocs"] =
            benchmark::Counter(static_cast<double>(g_mallocs - mallocs_), benchmark::Counter::kAvgIterations);
        state.counters["frees"] =
            benchmark::Counter(static_cast<double>(g_frees - frees_), benchmark::Counter::kAvgIterations);
    }

private:
    uint64_t mallocs_;
    uint64_t frees_;
};

void BM_RescalePlane(benchmark::State& state)
{
    const int32_t width = static_cast<int32_t>(state.range(0));
    const int32_t height = static_cast<int32_t>(state.range(1));
    const std::vector<float> src = shading_plane(1.5f);
    float dst[ROLLOFF_PLANE_ENTRIES];
    const AllocationCounters counters;
    for (auto _ : state) {
        mesh_rolloff_V4_ScaleMesh_latest(src.data(), dst, width, height);
        benchmark::DoNotOptimize(dst);
        benchmark::ClobberMemory();
    }
    counters.report(state);
}
BENCHMARK(BM_RescalePlane)
    ->ArgNames({"width", "height"})
    ->Args({4208, 3120})
    ->Args({4144, 2332})
    ->Args({1024, 576})
    ->Args({1052, 780})
    ->Args({2000, 1500}); // no listed mode

// The host model's default QORIN record and the QORIN sample image (seed 1,
// as samples/qorin.bin). The operation works in place (every call divides
// the golden table again), so the record is restored before each call,
// outside the timed part.
struct CalibrationInputs {
    const std::vector<uint8_t> eeprom = zandrel_host::make_sample_image(zandrel_host::Maker::Qorin, 1);
    const std::vector<uint8_t> pristine_bytes = zandrel_host::make_lsc_record(zandrel_host::Maker::Qorin);
    std::vector<uint32_t> pristine = words_of(pristine_bytes);
    std::vector<uint32_t> record = pristine;

    static std::vector<uint32_t> words_of(const std::vector<uint8_t>& bytes)
    {
        std::vector<uint32_t> words((bytes.size() + 3) / 4);
        std::memcpy(words.data(), bytes.data(), bytes.size());
        return words;
    }
    void restore() { std::memcpy(record.data(), pristine.data(), LSC_TUNE_MIN_SIZE); }
};

void BM_LensShadingCalibration(benchmark::State& state)
{
    CalibrationInputs inputs;
    calib_context* ctx = new calib_context{};
    ctx->eeprom_buf = inputs.eeprom.data();
    ctx->lsc_tune_ptr = inputs.record.data();
    ctx->output_width = static_cast<int32_t>(state.range(0));
    ctx->output_height = static_cast<int32_t>(state.range(1));
    const AllocationCounters counters;
    for (auto _ : state) {
        state.PauseTiming();
        inputs.restore();
        state.ResumeTiming();
        zandrel_lensshading_calibration(ctx);
        benchmark::ClobberMemory();
    }
    counters.report(state);
    delete ctx;
}
BENCHMARK(BM_LensShadingCalibration)->ArgNames({"width", "height"})->Args({4208, 3120})->Args({1024, 576});

// The restore alone, with the same pause around it: what the timing loop
// adds to the calibration's figure.
void BM_PausedRestoreOnly(benchmark::State& state)
{
    CalibrationInputs inputs;
    for (auto _ : state) {
        state.PauseTiming();
        inputs.restore();
        state.ResumeTiming();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PausedRestoreOnly);

// One whole camera start through the host model and the linked plug-in:
// fresh guarded records, slots 0, 1, 3, 4, 5 and 8, what each operation
// wrote, and the working tables. What a tool or test pays per start, not
// what the plug-in costs the host. "as_tool" 0: as the tests run it (guard
// pages, byte-exact traces); 1: as zandrel-inspect runs it on a lot (guard
// bytes only, whether each field was written, the autofocus words on a
// second filler).
void BM_HostModelCameraStart(benchmark::State& state)
{
    const bool as_tool = state.range(0) != 0;
    const zandrel_host::PluginOperations plugin = zandrel_host::linked_plugin();
    const CalibrationInputs inputs;
    zandrel_host::CameraStartInput input;
    input.image = &inputs.eeprom;
    input.crc_flags = CRC_MODULEVENDOR_MASK | CRC_GOLDENMODULEDATA_MASK | CRC_WB_MASK | CRC_LSC_MASK;
    input.width = 4208;
    input.height = 3120;
    input.lsc_record = &inputs.pristine_bytes;
    input.guard_pages = !as_tool;
    input.exact_field_runs = !as_tool;
    input.second_fill_for_af_words = as_tool;
    for (auto _ : state) {
        zandrel_host::CameraStartResult start = zandrel_host::camera_start(plugin, input);
        benchmark::DoNotOptimize(start.lsc_after.data());
        clear_captured_log();
    }
}
BENCHMARK(BM_HostModelCameraStart)->ArgName("as_tool")->Arg(0)->Arg(1);

} // namespace

BENCHMARK_MAIN();
