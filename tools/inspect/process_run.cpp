// SPDX-License-Identifier: Apache-2.0
#include "process_run.h"

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>

#include <nlohmann/json.hpp>

#include "files/temporary_file.h"
#include "input/input_list.h"
#include "input/read_input.h"
#include "process/capability.h"
#include "process/comparison.h"
#include "process/derived_limits.h"
#include "process/reference_lot.h"
#include "process/run_chart.h"
#include "process/yield.h"
#include "unit/figures.h"
#include "text/csv_text.h"
#include "text/message_text.h"
#include "text/text_format.h"

namespace zandrel_inspect {

namespace {

// Far beyond any lot's manifest, small enough that a wrong name cannot
// exhaust memory.
constexpr size_t kMaxManifestBytes = 256u << 20;

// Lines of each kind the summary shows; the files have all.
constexpr size_t kSummaryRows = 5;

// An output that was not asked for counts as success and leaves `file` as it was, null from
// ProcessRun's initialiser; finish_process_run later takes a null pointer to mean "write nothing".
// On failure the path is put in front of the reason.
bool open_output(const std::optional<std::string>& path, OutputSet& outputs, OutputFile*& file, std::string& error)
{
    if (path && (file = outputs.create(*path, error)) == nullptr) {
        error = shown_path(*path) + ": " + error;
        return false;
    }
    return true;
}

double mtime_of(const std::string& file)
{
    struct stat st;
    if (file == kStdinName || stat(file.c_str(), &st) != 0)
        return NAN;
    return static_cast<double>(st.st_mtim.tv_sec) + 1e-9 * static_cast<double>(st.st_mtim.tv_nsec);
}

// An infinite or NaN bound prints as "-": no lower limit and an upper one of 5 gives "- .. 5".
std::string limit_range(double lower, double upper)
{
    return (std::isfinite(lower) ? format("%g", lower) : std::string("-")) + " .. " +
           (std::isfinite(upper) ? format("%g", upper) : std::string("-"));
}

// Takes the first rows as they come and does not sort: the heading's "worst first" rests on the
// order that capability() returns.
void summarise_capability(const std::vector<CapabilityRow>& rows, std::string& s)
{
    s += "Capability (worst first; Cpk against the limits in force):\n";
    for (size_t i = 0; i < rows.size() && i < kSummaryRows; ++i) {
        const CapabilityRow& r = rows[i];
        s += format("  %-13s %-20s n %zu  mean %.6g  sd %.4g  robust sd %.4g  limits %s  Cpk %s  "
                    "expected outside %.3g\n",
                    r.maker.c_str(), r.figure.c_str(), r.n, r.mean, r.sd, r.robust_sd,
                    limit_range(r.lower, r.upper).c_str(), number_text(r.cpk, 2).c_str(), r.expected_outside);
    }
}

// Finding lines are gathered apart because the heading before them carries their count. `beyond`
// adds up over charts, so a unit outside the control limits of three figures counts as three
// points. FigureLimit charts name units by input index, which is why run.files must hold one name
// per unit in the order they were added.
void summarise_drift(const std::vector<RunChart>& charts, const ProcessRun& run, const std::string& order,
                     std::string& s)
{
    size_t found = 0, beyond = 0;
    std::string lines;
    for (const RunChart& c : charts) {
        beyond += c.beyond_control.size();
        for (const DriftFinding& f : c.drift) {
            ++found;
            lines += format("  %-13s %-20s %s change from unit %zu of the order (%s): %s %.4g -> %.4g, p %.2g\n",
                            c.maker.c_str(), c.figure.c_str(), drift_kind_name(f.kind), f.position,
                            shown_path(run.files[f.unit]).c_str(),
                            f.kind == DriftKind::Level ? "median" : "robust sd", f.before, f.after, f.p);
        }
    }
    s += format("Production order (%s): %zu charts, %zu points beyond median +- 3 robust sd, ", order.c_str(),
                charts.size(), beyond);
    s += found == 0 ? "no change of level or spread\n" : format("%zu changes:\n", found) + lines;
}

// A new line starts whenever the column name differs from the row before, so the rows of one
// column must be adjacent, as yield_by_group leaves them.
void summarise_yield(const std::vector<YieldRow>& rows, std::string& s)
{
    s += "Yield:";
    std::string column;
    for (const YieldRow& r : rows) {
        if (r.column != column) {
            column = r.column;
            s += "\n  " + one_line(column) + ":";
        }
        s += format("  %s %.1f %% (%zu/%zu)", one_line(r.group).c_str(), 100 * r.yield(), r.pass, r.units);
    }
    s += "\n";
}

// Every moved row is counted but only the first 2 * 5 = 10 are printed: with 14 moved, the heading
// says 14 and ten lines follow. Rows with an empty column get no "column=group" prefix.
void summarise_moved(const char* title, const std::vector<Comparison>& rows, std::string& s)
{
    std::string lines;
    size_t moved = 0;
    for (const Comparison& c : rows) {
        if (!c.moved)
            continue;
        ++moved;
        if (moved <= 2 * kSummaryRows)
            lines += format("  %s%-13s %-20s median %.6g (ref %.6g), shift %+.2f robust sd, spread x %.2f, KS p %.2g\n",
                            c.column.empty() ? "" : (one_line(c.column) + "=" + one_line(c.group) + " ").c_str(),
                            c.maker.c_str(), c.figure.c_str(), c.median, c.median_reference, c.shift, c.spread_ratio,
                            c.ks_p);
    }
    s += format("%s: ", title) + (moved == 0 ? "nothing moved\n" : format("%zu figures moved:\n", moved) + lines);
}

} // namespace

namespace {

// The one list of figures for both the lot and the reference, so that a figure has the same index
// in each. add_process_result fills a unit's values by position, so a verdict's figures must come
// in this order too.
std::vector<std::string> figure_names()
{
    std::vector<std::string> names;
    for (const Figure& f : figure_table())
        names.push_back(f.name);
    return names;
}

} // namespace

// Inputs are read before any output is created, so a bad manifest or reference lot returns without
// this function having created a file. The manifest also has to come before make_process_lot,
// which takes its columns.
bool open_process_run(const Options& o, OutputSet& outputs, ProcessRun& run, std::string& error)
{
    // Set once here; the functions that add, reserve and finish return at once when it is false.
    // The manifest is read regardless, because its columns also go into the CSV and JSON Lines
    // rows.
    run.active = o.report != ReportMode::None || o.capability || o.drift || o.yield || o.comparison || o.reference ||
                 o.derive_limits || o.png_dir || o.svg_dir || o.html_dir;
    if (o.manifest) {
        std::vector<uint8_t> bytes;
        Manifest manifest;
        if (!read_input(*o.manifest, kMaxManifestBytes, bytes, error) ||
            !parse_manifest(std::string(bytes.begin(), bytes.end()), manifest, error)) {
            error = shown_path(*o.manifest) + ": " + error;
            return false;
        }
        // "input" and "mtime" are taken as the built-in orders first, so a manifest column of
        // either name cannot be chosen. For another name, manifest_order fills one key per
        // manifest row.
        if (o.order != "input" && o.order != "mtime" && !manifest_order(manifest, o.order, run.manifest_order)) {
            error = shown_path(*o.manifest) + ": no column '" + one_line(o.order) + "' for --order";
            return false;
        }
        run.manifest = std::move(manifest);
    }
    run.lot = make_process_lot(figure_names(), run.manifest ? run.manifest->columns : std::vector<std::string>());
    if (o.reference) {
        // Read as a stream, line by line, so only a regular file: a
        // folder would read as an empty lot, a FIFO might never end.
        struct stat st;
        if (stat(o.reference->c_str(), &st) != 0) {
            error = shown_path(*o.reference) + ": cannot open: " + std::strerror(errno);
            return false;
        }
        if (!S_ISREG(st.st_mode)) {
            error = shown_path(*o.reference) + ": not a regular file";
            return false;
        }
        std::ifstream in(*o.reference);
        // Saved directly after the open, since later calls may change errno before the message is
        // built.
        const int open_errno = errno;
        ProcessLot reference;
        if (!in || !read_reference_lot(in, figure_names(), reference, error)) {
            error = shown_path(*o.reference) + ": " + (in ? error : "cannot open: " + std::string(std::strerror(open_errno)));
            return false;
        }
        if (reference.units() == 0) {
            error = shown_path(*o.reference) + ": no unit that was read (a lot's JSON Lines, --jsonl)";
            return false;
        }
        run.reference = std::move(reference);
    }
    // The chain stops at the first file that cannot be created, so `error` holds the reason for
    // that one.
    return open_output(o.capability, outputs, run.capability, error) && open_output(o.drift, outputs, run.drift, error) &&
           open_output(o.yield, outputs, run.yield, error) && open_output(o.comparison, outputs, run.comparison, error) &&
           open_output(o.derive_limits, outputs, run.limits, error);
}

// Each name brings its own leading comma, so the result is appended to a finished header; without
// a manifest it is empty. It walks the same columns in the same order as add_manifest_columns,
// which keeps header and rows aligned.
std::string manifest_csv_header(const ProcessRun& run)
{
    std::string out;
    if (run.manifest)
        for (const std::string& c : run.manifest->columns)
            out += "," + csv_field(c);
    return out;
}

// A file without a manifest row still gets every column, empty in the CSV and null in the JSON, so
// all CSV rows keep the same number of fields. An empty `csv` or `jsonl` is left alone.
void add_manifest_columns(const ProcessRun& run, const std::string& file, std::string& csv, std::string& jsonl)
{
    if (!run.manifest)
        return;
    const std::vector<std::string>* row = manifest_row(*run.manifest, file);
    std::string csv_extra, json_extra;
    for (size_t c = 0; c < run.manifest->columns.size(); ++c) {
        const std::string value = row != nullptr ? (*row)[c] : std::string();
        // The replace handler turns invalid UTF-8 in a name or value into the replacement
        // character; the library's default would throw and end the run over one odd byte.
        csv_extra += "," + csv_field(value);
        json_extra += "," + nlohmann::json(run.manifest->columns[c]).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) +
                      ":" + (row != nullptr ? nlohmann::json(value).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) : "null");
    }
    // Rows end in a line break; the JSON object in "}" before it.
    if (!csv.empty())
        csv.insert(csv.size() - 1, csv_extra);
    // Two from the end is the position of the closing brace: {"n":1} and its line break, with
    // column c holding x, become {"n":1,"c":"x"} and the line break.
    if (jsonl.size() >= 2)
        jsonl.insert(jsonl.size() - 2, json_extra);
}

namespace {

// A lot keeps this many units' values in memory while it runs; the
// earlier ones are set aside in a temporary file.
constexpr size_t kValueRowsKept = 4096;

// Before a unit is added: a full block of rows goes to the file. A file
// that cannot be made or written keeps the values in memory from then on.
void set_values_aside(ProcessRun& run)
{
    ProcessLot& lot = run.lot;
    const size_t per_row = lot.figures.size();
    // Without figures the size test would be 0 < 0, never true, and the division further down
    // would be by zero; hence the check of per_row.
    if (run.aside_failed || per_row == 0 || lot.values.size() < kValueRowsKept * per_row)
        return;
    if (run.values_aside == nullptr)
        run.values_aside.reset(unnamed_temporary_file());
    if (run.values_aside == nullptr ||
        std::fwrite(lot.values.data(), sizeof(double), lot.values.size(), run.values_aside.get()) !=
            lot.values.size()) {
        // values_from and lot.values are left untouched, so a block written only in part does not
        // count as set aside.
        run.aside_failed = true;
        return;
    }
    // Adding unit index 4096 finds 4096 full rows: they are written, values_from becomes 4096, and
    // the new unit's row is the first in memory.
    lot.values_from += lot.values.size() / per_row;
    lot.values.clear();
}

} // namespace

void add_process_result(const Options& o, ProcessRun& run, const UnitResult& u)
{
    if (!run.active)
        return;
    // Starts as NaN so that a figure the verdict does not have stays "no value" instead of reading
    // as 0.
    std::vector<double> values(run.lot.figures.size(), NAN);
    for (size_t f = 0; f < u.verdict.figures.size() && f < values.size(); ++f)
        values[f] = u.verdict.figures[f].second;
    std::vector<std::string> labels;
    double order = static_cast<double>(u.index);
    const std::vector<std::string>* row = run.manifest ? manifest_row(*run.manifest, u.file) : nullptr;
    if (run.manifest) {
        if (row != nullptr)
            labels = *row;
        else
            ++run.not_in_manifest;
    }
    // The key is the input index unless another order was asked for. For a manifest column, `row`
    // points into manifest->rows, so its distance from the start is the index into manifest_order;
    // a unit without a row gets NaN.
    if (o.order == "mtime")
        order = mtime_of(u.file);
    else if (o.order != "input")
        order = row != nullptr ? run.manifest_order[static_cast<size_t>(row - run.manifest->rows.data())] : NAN;
    const ProcessVerdict verdict = u.verdict.status == UnitStatus::Pass   ? ProcessVerdict::Pass
                                   : u.verdict.status == UnitStatus::Fail ? ProcessVerdict::Fail
                                                                          : ProcessVerdict::Error;
    // Has to run before the unit is added, while lot.values holds whole rows of earlier units
    // only.
    set_values_aside(run);
    // A unit that could not be read has no maker: its own group in the yield.
    add_process_unit(run.lot, u.read ? kind_name(u.kind) : "unread", order, verdict, values, labels);
    // Pushed once per added unit, so that a unit's index in the lot is also the index of its name
    // here.
    run.files.push_back(u.file);
}

// A lot of 100000 units reserves names for all of them but value rows for 4096 only; a lot of 300
// reserves 300 of each.
void reserve_process_run(ProcessRun& run, size_t units)
{
    if (!run.active)
        return;
    // The values take a block of rows at a time (set_values_aside).
    reserve_process_units(run.lot, units, std::min(units, kValueRowsKept));
    run.files.reserve(units);
}

// Rebuilds the flat array with the file's rows first, as they belong to the earlier units. After
// 10000 units, 8192 rows come from the file and 1808 from memory. On failure lot.values and
// values_from are unchanged, so the lot is still without its early rows and no statistic may be
// computed from it.
bool read_back_process_values(ProcessRun& run, std::string& error)
{
    ProcessLot& lot = run.lot;
    if (lot.values_from == 0)
        return true;
    const size_t aside = lot.values_from * lot.figures.size();
    std::vector<double> whole;
    whole.reserve(aside + lot.values.size());
    whole.resize(aside);
    std::FILE* f = run.values_aside.get();
    // Cleared so that a short read, which need not set errno, is not reported with the reason of
    // some earlier call.
    errno = 0;
    // The flush brings buffered rows to the file and shows a late write error; C also requires a
    // flush or a reposition between writing and reading one stream.
    if (std::ferror(f) || std::fflush(f) != 0 || std::fseek(f, 0, SEEK_SET) != 0 ||
        std::fread(whole.data(), sizeof(double), aside, f) != aside) {
        error = std::string("the process view was not computed: its temporary file of the units' values could not be "
                            "read back") +
                (errno != 0 ? std::string(": ") + std::strerror(errno) : std::string());
        return false;
    }
    whole.insert(whole.end(), lot.values.begin(), lot.values.end());
    lot.values.swap(whole);
    // Zero marks the array as whole, so a second call returns at once and does not touch the
    // closed file.
    lot.values_from = 0;
    run.values_aside.reset();
    return true;
}

// Needs read_back_process_values to have succeeded first. All results are stored in `run` before a
// line or file is written, since the summary and the files are made from the same rows.
void finish_process_run(const Options& o, const Limits& limits, ProcessRun& run, std::string& s,
                        const ParallelJobs& jobs)
{
    if (!run.active)
        return;
    // Each chart ranks its whole series: on every CPU, a lot of 10^5 units
    // waits a fraction of a second for them instead of a second or more.
    run.capability_rows = capability(run.lot, limits.figures, jobs);
    run.charts = run_charts(run.lot, limits.figures, kDriftPValue, jobs);
    run.yields = yield_by_group(run.lot);
    if (run.reference)
        run.comparisons = compare_with_reference(run.lot, *run.reference);
    // Marks the border in `comparisons`: rows before it are against the reference, rows from it on
    // are between groups. It must be taken before the group rows are appended.
    run.reference_rows = run.comparisons.size();
    for (const Comparison& c : compare_groups(run.lot))
        run.comparisons.push_back(c);
    const std::vector<CapabilityRow>& cap = run.capability_rows;
    const std::vector<RunChart>& charts = run.charts;
    const std::vector<YieldRow>& yields = run.yields;
    const std::vector<Comparison>& comparisons = run.comparisons;
    const size_t reference_rows = run.reference_rows;

    summarise_capability(cap, s);
    summarise_drift(charts, run, o.order, s);
    summarise_yield(yields, s);
    if (run.manifest && run.not_in_manifest > 0)
        s += format("Manifest: %zu units not in it (empty columns)\n", run.not_in_manifest);
    if (run.reference)
        summarise_moved(("Against " + shown_path(*o.reference)).c_str(),
                        std::vector<Comparison>(comparisons.begin(), comparisons.begin() + static_cast<std::ptrdiff_t>(reference_rows)), s);
    // Only the summary lines depend on the manifest; the group rows are computed in any case and
    // go into the comparison file.
    if (run.manifest)
        summarise_moved("Groups against the rest of the lot",
                        std::vector<Comparison>(comparisons.begin() + static_cast<std::ptrdiff_t>(reference_rows), comparisons.end()), s);

    if (run.capability)
        run.capability->write(capability_csv(cap));
    if (run.drift)
        run.drift->write(drift_csv(charts, run.files));
    if (run.yield)
        run.yield->write(yield_csv(yields));
    if (run.comparison)
        run.comparison->write(comparison_csv(comparisons));
    if (run.limits) {
        // Parsed afresh from the default text because `limits` holds those in force, and
        // derive_limits takes the two sets separately.
        Limits built_in;
        std::string error;
        apply_limits(kDefaultLimitsToml, kDefaultLimitsName, built_in, error);
        const DerivedLimits derived = derive_limits(run.lot, built_in, limits, o.derive_k);
        run.limits->write(derived.toml);
        s += format("Derived limits: median +- %g robust sd of %zu units, within the built-in limits, in %s\n",
                    o.derive_k, run.lot.units(), shown_path(*o.derive_limits).c_str());
    }
}

} // namespace zandrel_inspect
