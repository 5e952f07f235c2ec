// SPDX-License-Identifier: Apache-2.0
// The lot pipeline's process view: the manifest and the reference lot read
// before the units run, each unit added to the process lot as it is
// reported, and after the lot the capability, drift, yield, comparison and
// derived-limits files and the summary's lines.
#ifndef ZANDREL_INSPECT_PROCESS_RUN_H
#define ZANDREL_INSPECT_PROCESS_RUN_H

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "files/output_set.h"
#include "options.h"
#include "process/capability.h"
#include "process/comparison.h"
#include "process/manifest.h"
#include "process/process_lot.h"
#include "process/run_chart.h"
#include "process/yield.h"
#include "report/rows.h"
#include "text/text_blocks.h"
#include "unit/limits.h"

namespace zandrel_inspect {

struct ProcessRun {
    // Kept only when something shows it: the summary, a process file, the
    // pictures or the report. A run of --report none --csv keeps nothing
    // per unit for it.
    bool active = false;
    std::optional<Manifest> manifest;
    std::vector<double> manifest_order; // per manifest row, for --order COLUMN
    std::optional<ProcessLot> reference;
    ProcessLot lot;
    // The rows of lot.values set aside while the lot runs, those of the
    // units before lot.values_from (some 300 bytes a unit, the largest
    // share of what a lot keeps per unit); read back after the last unit.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> values_aside{nullptr, &std::fclose};
    bool aside_failed = false; // kept in memory from then on
    TextList files;            // per unit, to say where a change starts
    size_t not_in_manifest = 0;
    // The results, for the files, the summary, the pictures and the report.
    std::vector<CapabilityRow> capability_rows;
    std::vector<RunChart> charts;
    std::vector<YieldRow> yields;
    std::vector<Comparison> comparisons; // against the reference first, then between groups
    size_t reference_rows = 0;
    // Created before the units run, written after.
    OutputFile *capability = nullptr, *drift = nullptr, *yield = nullptr, *comparison = nullptr, *limits = nullptr;
};

// Reads the manifest and the reference lot and creates the output files.
// False with a one-line reason naming the file.
bool open_process_run(const Options& o, OutputSet& outputs, ProcessRun& run, std::string& error);

// The manifest's columns after the CSV header's, and after a unit's CSV row
// and inside its JSON Lines object (rows without the line break).
std::string manifest_csv_header(const ProcessRun& run);
void add_manifest_columns(const ProcessRun& run, const std::string& file, std::string& csv, std::string& jsonl);

// One unit, as it is reported, in input order.
void add_process_result(const Options& o, ProcessRun& run, const UnitResult& unit);
// Room for a lot of this many units, known before the first.
void reserve_process_run(ProcessRun& run, size_t units);
// After the last unit: the lot's values whole again, before any statistic
// or picture reads them. False with the reason when they cannot be.
bool read_back_process_values(ProcessRun& run, std::string& error);

// The files, and the summary's lines (appended to `summary`).
void finish_process_run(const Options& o, const Limits& limits, ProcessRun& run, std::string& summary,
                        const ParallelJobs& jobs);

} // namespace zandrel_inspect

#endif
