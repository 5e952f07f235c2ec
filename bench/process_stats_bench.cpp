// SPDX-License-Identifier: Apache-2.0
// The process view's statistics on a lot of N units of 38 figures, two
// makers and a two-station grouping column: the time of capability, run
// charts with both drift rules, yield and the station comparison, and what
// the lot keeps per unit (bytes_per_unit) beside the process's peak
// resident memory (sizes run in rising order, so the peak is this size's).
#include <sys/resource.h>

#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "process/capability.h"
#include "process/comparison.h"
#include "process/run_chart.h"
#include "process/yield.h"
#include "unit/figures.h"
#include "unit/limits.h"

namespace {

using namespace zandrel_inspect;

ProcessLot make_lot(size_t units, size_t groups = 2)
{
    std::vector<std::string> names;
    for (const Figure& f : figure_table())
        names.push_back(f.name);
    ProcessLot lot = make_process_lot(names, {"station"});
    std::mt19937_64 random(1);
    std::normal_distribution<double> noise(1.0, 0.01);
    std::vector<double> values(names.size());
    for (size_t u = 0; u < units; ++u) {
        for (double& v : values)
            v = noise(random);
        add_process_unit(lot, u % 3 == 2 ? "MODULE_VELTA" : "MODULE_QORIN", static_cast<double>(u),
                         ProcessVerdict::Pass, values, {"S" + std::to_string(u % groups)});
    }
    return lot;
}

size_t kept_bytes(const ProcessLot& lot)
{
    size_t bytes = lot.values.capacity() * sizeof(double) + lot.order.capacity() * sizeof(double) +
                   lot.maker_of.capacity() * sizeof(uint16_t) + lot.verdict.capacity() * sizeof(ProcessVerdict);
    for (const GroupColumn& g : lot.groups)
        bytes += g.of_unit.capacity() * sizeof(uint32_t);
    return bytes;
}

void BM_ProcessView(benchmark::State& state)
{
    const ProcessLot lot = make_lot(static_cast<size_t>(state.range(0)));
    std::vector<FigureLimit> limits;
    for (const std::string& name : lot.figures)
        limits.push_back(FigureLimit{name, 0.9, 1.1, ""});
    for (auto _ : state) {
        benchmark::DoNotOptimize(capability(lot, limits));
        benchmark::DoNotOptimize(run_charts(lot, limits));
        benchmark::DoNotOptimize(yield_by_group(lot));
        benchmark::DoNotOptimize(compare_groups(lot));
    }
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    state.counters["figures"] = static_cast<double>(lot.figures.size());
    state.counters["bytes_per_unit"] = static_cast<double>(kept_bytes(lot)) / static_cast<double>(lot.units());
    state.counters["peak_rss_mb"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ProcessView)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Every group of a manifest column against the rest: 10^4 units, 2 to 50
// groups (a date column of a few weeks).
void BM_GroupComparison(benchmark::State& state)
{
    const ProcessLot lot = make_lot(10000, static_cast<size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(compare_groups(lot));
    state.counters["groups"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_GroupComparison)->Arg(2)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
