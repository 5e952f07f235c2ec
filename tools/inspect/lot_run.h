// SPDX-License-Identifier: Apache-2.0
// The lot pipeline: every input becomes a unit, read, parsed, started and
// judged on one of N worker threads, and reported in input order as soon as
// the units before it are done, so memory stays bounded whatever the lot's
// size. An input that cannot be read or parsed becomes a unit with status
// error and its reason, in every output, and the run goes on.
#ifndef ZANDREL_INSPECT_LOT_RUN_H
#define ZANDREL_INSPECT_LOT_RUN_H

#include <string>
#include <vector>

#include "files/output_set.h"
#include "lot_outputs.h"
#include "options.h"
#include "process_run.h"
#include "report/rows.h"
#include "report/summary.h"
#include "unit/limits.h"
#include "unit/plugin_host.h"

namespace zandrel_inspect {

struct LotRun {
    LotSummary summary;
    Limits limits;
    LimitsInForce in_force; // named in every output
    std::vector<std::string> written; // outputs outside the OutputSet (the detail folder)
    std::string summary_text;         // the lot summary for standard output, when asked for
    ProcessRun process;               // the process view: capability, drift, yield, comparisons
    // 0 all pass, 3 a unit failed, 1 a unit could not be read.
    int exit_status = kExitOk;
};

// Runs the lot. `given_record` is the --lsc-record contents, or null for the
// built-in record of each maker. The CSV and JSON Lines files are created in
// `outputs` and written as units complete; the caller commits the set. Unit
// reports (--report full) and lines of bad units (--report summary) go to
// standard output as the units complete, unless `quiet_stdout` (standard
// output carries JSON, CSV or JSON Lines); the summary is left in
// run.summary_text. `per_unit`, when it wants anything, makes each unit's
// pictures, pages and JSON on the unit's worker and writes them in input
// order; no unit is kept beyond that. False with a one-line reason when
// the lot cannot run.
bool run_lot(const Options& options, const Plugin& plugin, const std::vector<uint8_t>* given_record,
             LotOutputs& per_unit, bool quiet_stdout, OutputSet& outputs, LotRun& run, std::string& error);

} // namespace zandrel_inspect

#endif
