// SPDX-License-Identifier: Apache-2.0
// The lens-shading path against the same job written with OpenCV, side by
// side in one process on the same inputs:
//
//   BM_RescalePlane/ours          one 17 x 13 plane to the 13 x 10 mesh
//                                 (mesh_rolloff_V4_ScaleMesh_latest)
//   BM_RescalePlane/opencv        cv::resize, bicubic, of the same plane
//   BM_LensShading/ours           zandrel_lensshading_calibration
//   BM_LensShading/opencv         the unit mesh from the EEPROM's 16-bit gains
//                                 and the golden table divided by 4095
//                                 (cv::Mat::convertTo), eight cv::resize
//                                 (bicubic), four cv::divide for the ratios,
//                                 then per table four cv::multiply, four
//                                 cv::minMaxLoc and the scaling by 1 / min
//
// OpenCV's results are not ours (its bicubic kernel, a = -0.75, and its
// pixel-centre geometry differ); only the work is the same. OpenCV runs on
// one thread (cv::setNumThreads(1)): on meshes this small its thread pool
// only adds cost. Destinations are allocated once, outside the timed loop,
// for both. The record is restored before each calibration call, outside
// the measured time: the calibrations time each call with steady_clock
// (UseManualTime), which costs far less than pausing the benchmark's timer.
//
//   scripts/lsc_bench.sh      installs OpenCV, builds and runs this
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <chrono>
#include <vector>

#include "zandrel_eeprom.h"

#include "lsc_inputs.h"

namespace {

constexpr int32_t kWidth = 4208;
constexpr int32_t kHeight = 3120;

// A plane of a rolloff table, or the first 130 entries of one, as an
// OpenCV matrix over the same memory: rows of 17 (full mesh) or 13 (mode
// mesh) floats.
cv::Mat full_mesh(float* plane)
{
    return cv::Mat(ROLLOFF_FULL_MESH_ROWS, ROLLOFF_FULL_MESH_COLUMNS, CV_32F, plane);
}

cv::Mat mode_mesh(float* plane)
{
    return cv::Mat(ROLLOFF_MODE_MESH_ROWS, ROLLOFF_MODE_MESH_COLUMNS, CV_32F, plane);
}

const cv::Size kModeSize(ROLLOFF_MODE_MESH_COLUMNS, ROLLOFF_MODE_MESH_ROWS);

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_RescalePlane_ours(benchmark::State& state)
{
    const std::vector<float> src = zandrel_bench::shading_plane(1.5f);
    float dst[ROLLOFF_PLANE_ENTRIES];
    for (auto _ : state) {
        mesh_rolloff_V4_ScaleMesh_latest(src.data(), dst, kWidth, kHeight);
        benchmark::DoNotOptimize(dst);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_RescalePlane_ours)->Name("BM_RescalePlane/ours");

void BM_RescalePlane_opencv(benchmark::State& state)
{
    cv::setNumThreads(1);
    std::vector<float> src = zandrel_bench::shading_plane(1.5f);
    const cv::Mat in = full_mesh(src.data());
    cv::Mat out(kModeSize, CV_32F);
    for (auto _ : state) {
        cv::resize(in, out, kModeSize, 0.0, 0.0, cv::INTER_CUBIC);
        benchmark::DoNotOptimize(out.data);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_RescalePlane_opencv)->Name("BM_RescalePlane/opencv");

struct Record {
    zandrel_bench::LensShadingInputs inputs;

    rolloff_table* table_at(size_t offset)
    {
        return reinterpret_cast<rolloff_table*>(inputs.record_bytes() + offset);
    }
};

void BM_LensShading_ours(benchmark::State& state)
{
    Record record;
    calib_context ctx = {};
    ctx.eeprom_buf = record.inputs.eeprom.data();
    ctx.lsc_tune_ptr = record.inputs.record.data();
    ctx.output_width = kWidth;
    ctx.output_height = kHeight;
    for (auto _ : state) {
        record.inputs.restore();
        benchmark::ClobberMemory();
        const auto start = std::chrono::steady_clock::now();
        zandrel_lensshading_calibration(&ctx);
        benchmark::ClobberMemory();
        state.SetIterationTime(seconds_since(start));
    }
}
BENCHMARK(BM_LensShading_ours)->Name("BM_LensShading/ours")->UseManualTime();

void BM_LensShading_opencv(benchmark::State& state)
{
    cv::setNumThreads(1);
    Record record;
    const uint8_t* eeprom = record.inputs.eeprom.data();
    // The EEPROM's planes as 16-bit matrices: the bench runs on a
    // little-endian host, so the bytes are the values.
    cv::Mat eeprom_planes[ROLLOFF_PLANE_COUNT];
    for (int c = 0; c < ROLLOFF_PLANE_COUNT; ++c)
        eeprom_planes[c] = cv::Mat(ROLLOFF_FULL_MESH_ROWS, ROLLOFF_FULL_MESH_COLUMNS, CV_16U,
                                   const_cast<uint8_t*>(eeprom + EEPROM_LSC_PLANE0_OFFSET + EEPROM_LSC_PLANE_BYTES * c));
    cv::Mat unit_mesh[ROLLOFF_PLANE_COUNT], golden_work[ROLLOFF_PLANE_COUNT], unit_work[ROLLOFF_PLANE_COUNT],
        ratio[ROLLOFF_PLANE_COUNT];
    for (int c = 0; c < ROLLOFF_PLANE_COUNT; ++c) {
        unit_mesh[c].create(ROLLOFF_FULL_MESH_ROWS, ROLLOFF_FULL_MESH_COLUMNS, CV_32F);
        golden_work[c].create(kModeSize, CV_32F);
        unit_work[c].create(kModeSize, CV_32F);
        ratio[c].create(kModeSize, CV_32F);
    }
    const double kOne = 1.0 / 4095.0;
    for (auto _ : state) {
        record.inputs.restore();
        benchmark::ClobberMemory();
        const auto start = std::chrono::steady_clock::now();
        rolloff_table* golden = record.table_at(LSC_GOLDEN_TABLE_OFFSET);
        for (int c = 0; c < ROLLOFF_PLANE_COUNT; ++c) {
            eeprom_planes[c].convertTo(unit_mesh[c], CV_32F, kOne);
            cv::Mat golden_plane = full_mesh(golden->plane[c]);
            golden_plane.convertTo(golden_plane, CV_32F, kOne);
            cv::resize(golden_plane, golden_work[c], kModeSize, 0.0, 0.0, cv::INTER_CUBIC);
            cv::resize(unit_mesh[c], unit_work[c], kModeSize, 0.0, 0.0, cv::INTER_CUBIC);
            cv::divide(golden_work[c], unit_work[c], ratio[c]);
        }
        for (int n = 0; n < LSC_ROLLOFF_TABLE_COUNT; ++n) {
            rolloff_table* table = record.table_at(static_cast<size_t>(LSC_ROLLOFF_TABLE_OFFSET(n)));
            double minimum = 1.0;
            cv::Mat planes[ROLLOFF_PLANE_COUNT];
            for (int c = 0; c < ROLLOFF_PLANE_COUNT; ++c) {
                planes[c] = mode_mesh(table->plane[c]);
                cv::multiply(planes[c], ratio[c], planes[c]);
                double plane_min = 0.0;
                cv::minMaxLoc(planes[c], &plane_min);
                minimum = std::min(minimum, plane_min);
            }
            for (cv::Mat& plane : planes)
                plane.convertTo(plane, CV_32F, 1.0 / minimum);
        }
        benchmark::ClobberMemory();
        state.SetIterationTime(seconds_since(start));
    }
}
BENCHMARK(BM_LensShading_opencv)->Name("BM_LensShading/opencv")->UseManualTime();

} // namespace

BENCHMARK_MAIN();
