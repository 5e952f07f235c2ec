// SPDX-License-Identifier: Apache-2.0
#include "lot_run.h"

#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <iostream>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>

#include "first_of_image.h"
#include "input/input_list.h"
#include "input/read_input.h"
#include "ovrada2_sensor_modules.h"
#include "report/detail_file.h"
#include "report/json_names.h"
#include "report/json_report.h"
#include "report/text_report.h"
#include "report/unit_pictures.h"
#include "text/message_text.h"
#include "text/text_blocks.h"
#include "text/text_format.h"
#include "unit/sha256.h"
#include "worker_pool.h"

namespace zandrel_inspect {

namespace {

using nlohmann::ordered_json;

// Far beyond any EEPROM part, small enough that a wrong file name cannot
// exhaust memory.
constexpr size_t kMaxImageFileBytes = 16u << 20;

// Units done but not yet reported, per worker: bounds memory when one slow
// unit holds up the ones after it. A unit of rows alone is a few kilobytes
// and may wait in a wide window, so that a worker descheduled in the middle
// of a unit (the CPUs are shared) stops no other; one with its pictures or
// pages is a megabyte, and two a worker keep the pictures' pace (measured:
// a window of 8 held 40 MB more at -j 15 and was no faster).
constexpr size_t kWindowPerWorker = 24;
constexpr size_t kWindowPerWorkerWithPictures = 2;

// Files passed over, and duplicates, named in one line each.
constexpr size_t kSkippedShown = 5;

// Which host-record files the detail folder has, written by the first
// worker that needs one.
struct RecordFiles {
    std::mutex mutex;
    std::map<std::string, bool> written;
};

struct Context {
    const Options& o;
    const Plugin& plugin;
    const Limits& limits;
    const LimitsInForce& in_force;
    const HostRecords& records;
    const zandrel_host::StartSettings& settings;
    const std::vector<uint8_t>& stdin_bytes;
    bool want_text;
    bool keep_units;
    RecordFiles& record_files;
    OutputSet& outputs;
    // The existing files the outputs replace: an input among them ends the run.
    const std::vector<FileIdentity>& replaced;
    FirstFailure& input_is_output;
    FirstFailure& write_failure;
};

UnitResult error_unit(size_t index, const std::string& file, const std::string& reason)
{
    UnitResult u;
    u.index = index;
    u.file = file;
    u.verdict = error_verdict(reason);
    return u;
}

// The limits a unit was judged by, after its verdict in the text report.
std::string limits_line(const LimitsInForce& limits)
{
    return "limits         " + limits.sources + ", sha256 " + limits.sha256 + "\n";
}

// The unit's full tables, compact; the host's record, the same for every unit
// of a maker, is left out (its tables are in host-record-*.json once).
std::string detail_document(const UnitResult& u, const UnitReport& report, const std::string& record_file,
                            const LimitsInForce& limits)
{
    ordered_json j = json_unit(report, {});
    j.erase("pictures");
    j["lens_shading"].erase("golden_table");
    j["lens_shading"].erase("rolloff_before");
    j["host_record"] = record_file;
    j["sha256"] = u.sha256;
    j["verdict"] = unit_status_name(u.verdict.status);
    ordered_json failed = ordered_json::array();
    for (const FailedLimit& f : u.verdict.failed)
        failed.push_back({{"figure", f.figure}, {"value", f.value}, {"min", f.min}, {"max", f.max}, {"text", f.text}});
    j["failed_limits"] = failed;
    j["limits"] = json_limits(limits);
    set_name(j, "file", u.file);
    return json_text(j, -1) + "\n";
}

// The host record's tables once per record, beside the detail files.
std::string record_document(const UnitReport& report)
{
    ordered_json j;
    j["lsc_record"] = record_description(report.record_source);
    ordered_json lens = json_unit(report, {})["lens_shading"];
    j["golden_table"] = lens["golden_table"];
    j["rolloff_before"] = lens["rolloff_before"];
    return json_text(j, -1) + "\n";
}

// The output among `replaced` that is this file, or null.
const FileIdentity* output_that_is(const std::vector<FileIdentity>& replaced, const std::string& file)
{
    struct stat st;
    if (replaced.empty() || stat(file.c_str(), &st) != 0)
        return nullptr;
    for (const FileIdentity& id : replaced)
        if (id.dev == st.st_dev && id.ino == st.st_ino)
            return &id;
    return nullptr;
}

// The format of the EEPROM image that the regular file `path` holds, or
// null when it holds none (or is no regular file, or cannot be read).
const char* eeprom_image_at(const std::string& path, size_t image_bytes)
{
    struct stat st;
    std::vector<uint8_t> bytes;
    std::string error;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || !read_input(path, kMaxImageFileBytes, bytes, error))
        return nullptr;
    const ImageParseResult parsed = parse_eeprom_image(bytes.data(), bytes.size(), image_bytes);
    return parsed.ok ? image_format_name(parsed.format) : nullptr;
}

std::string input_is_output_reason(const FileIdentity& output, const std::string& input)
{
    return "cannot write: it is one of the inputs" + (output.path == input ? std::string() : " (" + shown_path(input) + ")") +
           "; nothing was written";
}

UnitResult process_unit(const Context& c, size_t index, const InputItem& item)
{
    const std::string& file = item.path;
    std::vector<uint8_t> bytes;
    std::string error;
    if (!item.error.empty())
        return error_unit(index, file, item.error);
    if (const FileIdentity* output = file == kStdinName ? nullptr : output_that_is(c.replaced, file)) {
        c.input_is_output.set(output->path, input_is_output_reason(*output, file));
        return error_unit(index, file, "it is also an output of this run");
    }
    if (file == kStdinName)
        bytes = c.stdin_bytes;
    else if (!read_input(file, kMaxImageFileBytes, bytes, error))
        return error_unit(index, file, error);

    UnitResult u = error_unit(index, file, "");
    // A README or a picture beside the images is no unit; a file named on
    // the command line always is one.
    if (item.found_in_folder)
        if (const char* foreign = foreign_file_kind(bytes.data(), bytes.size())) {
            u.skipped = foreign;
            return u;
        }
    u.sha256 = sha256_hex(bytes.data(), bytes.size());
    ImageParseResult parsed = parse_eeprom_image(bytes.data(), bytes.size(), c.limits.image_bytes);
    u.format = parsed.format;
    if (!parsed.ok) {
        u.verdict = error_verdict(parsed.error);
        return u;
    }
    u.image_sha256 = sha256_hex(parsed.bytes.data(), parsed.bytes.size());
    bytes.clear();
    bytes.shrink_to_fit();

    // The host keeps a record per module design, chosen as the plug-in
    // identifies the module; built once for the run instead of once per unit.
    const HostRecord record = c.records.for_module(c.plugin.operations, parsed.bytes[EEPROM_MAKER_ID_OFFSET]);
    UnitReport report = inspect_unit(c.plugin, file, parsed.format, parsed.bytes, c.settings, record);
    report.warnings.insert(report.warnings.begin(), parsed.warnings.begin(), parsed.warnings.end());

    u.read = true;
    u.maker_id = report.maker_id;
    u.kind = report.kind;
    u.items = items_offered(report);
    u.warnings = report.warnings;
    u.verdict = judge_unit(report, c.limits);
    if (c.want_text)
        u.text = text_report(report) + "verdict        " + verdict_line(u) + "\n" + limits_line(c.in_force);
    if (c.o.detail_dir) {
        const std::string record_file = record_file_name(record.source);
        {
            std::lock_guard<std::mutex> lock(c.record_files.mutex);
            bool& written = c.record_files.written[record_file];
            const std::string path = *c.o.detail_dir + "/" + record_file;
            if (!written && !c.outputs.put(path, record_document(report), error))
                c.write_failure.set(path, error);
            written = true;
        }
        u.detail = *c.o.detail_dir + "/" + detail_file_name(index, file);
        // The host's twelve tables are in the record file: set aside while
        // the unit's document is built, they cost no conversion per unit.
        std::vector<RolloffTable> host_tables;
        host_tables.swap(report.rolloff_before);
        if (!c.outputs.put(u.detail, detail_document(u, report, record_file, c.in_force), error))
            c.write_failure.set(u.detail, error);
        host_tables.swap(report.rolloff_before);
    }
    if (c.keep_units)
        u.report = std::move(report);
    return u;
}

// A unit whose image an earlier unit of the lot had: named in its rows, its
// warnings (the text report, the HTML pages, the JSON document) and the
// summary. Rare, so its rows are made again here rather than on the worker.
void mark_duplicate(UnitResult& u, const std::string& first, const Options& o, const LimitsInForce& in_force,
                    const ProcessRun& process, std::vector<std::string>& duplicates)
{
    u.duplicate_of = first;
    const std::string warning = "the same EEPROM image as " + shown_path(first) + " (image_sha256 " + u.image_sha256 + ")";
    u.warnings.push_back(warning);
    if (u.report)
        u.report->warnings.push_back(warning);
    if (!u.text.empty())
        u.text += "duplicate      " + warning + "\n";
    if (o.csv)
        u.csv = csv_row(u, in_force);
    if (o.jsonl)
        u.jsonl = jsonl_row(u, in_force);
    add_manifest_columns(process, u.file, u.csv, u.jsonl);
    duplicates.push_back(shown_path(u.file) + " = " + shown_path(first));
}

// "  1234/100000 units, 2100 units/s, 45 s left", rewritten in place on a
// terminal, at most a few times a second, and blanked before any other
// line reaches the terminal, so that no line starts after it.
class Progress {
public:
    Progress(std::optional<size_t> total, bool quiet)
        : total_(total), enabled_(!quiet && isatty(STDERR_FILENO) != 0),
          // Standard output on a terminal too: most likely the same one.
          shares_terminal_(enabled_ && isatty(STDOUT_FILENO) != 0)
    {
        start_ = std::chrono::steady_clock::now();
    }
    void done(size_t n)
    {
        if (!enabled_)
            return;
        // The first unit at once, then at most five lines a second, however
        // often the line was blanked meanwhile.
        const auto now = std::chrono::steady_clock::now();
        if (drawn_ && now - last_ < std::chrono::milliseconds(200))
            return;
        last_ = now;
        drawn_ = true;
        const double seconds = std::chrono::duration<double>(now - start_).count();
        const double rate = seconds > 0 ? n / seconds : 0;
        if (total_ && rate > 0)
            std::fprintf(stderr, "\r  %zu/%zu units, %.0f units/s, %.0f s left   ", n, *total_, rate,
                         (*total_ > n ? *total_ - n : 0) / rate);
        else
            std::fprintf(stderr, "\r  %zu units, %.0f units/s   ", n, rate);
        std::fflush(stderr);
        shown_ = true;
    }
    // Before a line goes to standard output.
    void before_output()
    {
        if (shares_terminal_)
            finish();
    }
    // Clears the line, before another line goes to standard error or at the end.
    void finish()
    {
        if (shown_)
            std::fprintf(stderr, "\r%70s\r", "");
        shown_ = false;
    }

private:
    std::optional<size_t> total_;
    bool enabled_;
    bool shares_terminal_;
    bool drawn_ = false; // once: the rate limit holds from the first line on
    bool shown_ = false; // on the terminal now
    std::chrono::steady_clock::time_point start_, last_;
};

// Standard output as the reports go out while the lot runs, written
// unbuffered so that the OutputSet's own bytes follow them in order; the
// first failure is kept and ends the run after the lot.
struct StandardOutput {
    int error = 0;
    // A unit's report: nothing in a file name or the plug-in's log reaches
    // the terminal raw.
    void put_text(const std::string& text) { put(terminal_text(text)); }
    void put(const std::string& text)
    {
        size_t done = 0;
        while (error == 0 && done < text.size()) {
            const ssize_t n = write(STDOUT_FILENO, text.data() + done, text.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                error = n < 0 ? errno : EIO;
            else
                done += static_cast<size_t>(n);
        }
    }
};

// The built-in limits (unless the run starts from none), the file laid over them.
bool load_limits(const Options& o, Limits& limits, std::string& error)
{
    limits = Limits();
    if (!o.no_default_limits && !apply_limits(kDefaultLimitsToml, kDefaultLimitsName, limits, error)) {
        error = std::string(kDefaultLimitsName) + ": " + error;
        return false;
    }
    if (!o.limits_file)
        return true;
    std::vector<uint8_t> bytes;
    if (!read_input(*o.limits_file, 1u << 20, bytes, error) ||
        !apply_limits(std::string(bytes.begin(), bytes.end()), *o.limits_file, limits, error)) {
        error = shown_path(*o.limits_file) + ": " + error;
        return false;
    }
    return true;
}

} // namespace

bool run_lot(const Options& o, const Plugin& plugin, const std::vector<uint8_t>* given_record, LotOutputs& per_unit,
             bool quiet_stdout, OutputSet& outputs, LotRun& run, std::string& error)
{
    // Every unit takes and frees about half a megabyte of records and
    // tables. glibc hands a thread's freed top of heap back to the kernel
    // (madvise) and the next unit faults the pages in again: with glibc's
    // 128 kB that doubled the time of a lot at -j 15. Four megabytes kept
    // free per heap end it (one still costs a third more system time at
    // -j 15 on the quiet machine; 256 kB three times), where 32 MB let every
    // worker's heap keep pages that a lot's pictures had used once, some
    // 6 MB per worker in a --png run.
    mallopt(M_TRIM_THRESHOLD, 4 << 20);
    mallopt(M_MMAP_THRESHOLD, 4 << 20);
    // The limits are the run's configuration: a bad file is a usage error.
    run.exit_status = kExitUsage;
    if (!load_limits(o, run.limits, error))
        return false;
    run.in_force = limits_in_force(run.limits);
    run.exit_status = kExitBadFile;
    InputList inputs;
    if (!inputs.open(o.images, o.files_from ? *o.files_from : "", WalkRules{o.hidden, o.globs}, error))
        return false;
    std::vector<uint8_t> stdin_bytes;
    if (inputs.wants_stdin_image()) {
        std::string reason;
        if (!read_input(kStdinName, kMaxImageFileBytes, stdin_bytes, reason)) {
            error = std::string("standard input: ") + reason;
            return false;
        }
    }

    // Output places before any unit runs.
    OutputFile* csv = nullptr;
    OutputFile* jsonl = nullptr;
    OutputFile* outliers = nullptr;
    if (o.csv && (csv = outputs.create(*o.csv, error)) == nullptr) {
        error = shown_path(*o.csv) + ": " + error;
        return false;
    }
    if (o.jsonl && (jsonl = outputs.create(*o.jsonl, error)) == nullptr) {
        error = shown_path(*o.jsonl) + ": " + error;
        return false;
    }
    if (o.outliers && (outliers = outputs.create(*o.outliers, error)) == nullptr) {
        error = shown_path(*o.outliers) + ": " + error;
        return false;
    }
    if (o.detail_dir && !outputs.make_folder(*o.detail_dir, error)) {
        error = shown_path(*o.detail_dir) + ": " + error;
        return false;
    }
    if (!open_process_run(o, outputs, run.process, error))
        return false;
    if (inputs.count())
        reserve_process_run(run.process, *inputs.count());
    // No output may be one of the inputs: refused before any unit runs, so
    // that a dump is never replaced by a report of itself. Inputs found in
    // folders and lists are checked as they are taken.
    const std::vector<FileIdentity> replaced = outputs.replaced_files();
    std::vector<std::string> named_inputs = o.images;
    for (const std::optional<std::string>& file : {o.lsc_record, o.limits_file, o.files_from, o.plugin})
        if (file)
            named_inputs.push_back(*file);
    for (const std::string& input : named_inputs)
        if (const FileIdentity* output = input == kStdinName ? nullptr : output_that_is(replaced, input)) {
            run.exit_status = kExitUsage;
            error = shown_path(output->path) + ": " + input_is_output_reason(*output, input);
            return false;
        }
    // Nor may a report replace an EEPROM image that is no input of this run:
    // `--csv *.bin` makes the first image the CSV file and the rest inputs.
    // Every file output is text, so an image in its place is never an older
    // report of the tool's.
    for (const std::optional<std::string>& file : {o.csv, o.jsonl, o.json, o.outliers, o.capability, o.drift,
                                                   o.yield, o.comparison, o.derive_limits})
        if (file && *file != "-")
            if (const char* format = eeprom_image_at(*file, run.limits.image_bytes)) {
                run.exit_status = kExitUsage;
                error = shown_path(*file) + ": cannot write: it holds an EEPROM image (" + format +
                        "), which an output never replaces; nothing was written";
                return false;
            }
    auto write_row = [](OutputFile* file, const std::string& row) {
        if (file != nullptr)
            file->write(row);
    };
    std::string header = csv_header();
    header.insert(header.size() - 1, manifest_csv_header(run.process));
    write_row(csv, header);

    const HostRecords records = given_record != nullptr ? HostRecords(*o.lsc_record, *given_record) : HostRecords();
    // Several workers: the host's actuator name is set once for the run, and
    // byte guards only: page protection cost more than the start itself.
    zandrel_host::StartSettings settings = o.start;
    settings.configure_actuator = false;
    settings.guard_pages = false;
    // One configured actuator name for every start of the run (the starts
    // leave it alone, see configure_actuator); Options outlives the run.
    ovrada_host_set_actuator_name(o.start.actuator ? o.start.actuator->c_str() : nullptr);
    const bool print_text = !quiet_stdout && o.report != ReportMode::None;
    RecordFiles record_files;
    const bool keep_units = per_unit.wanted();
    FirstFailure input_is_output, write_failure;
    const Context context{o,          plugin,       run.limits, run.in_force, records,         settings,
                          stdin_bytes, print_text && o.report == ReportMode::Full, keep_units,   record_files,
                          outputs,    replaced,     input_is_output, write_failure};
    // The process lot takes every unit before the lot's outputs do (report
    // below) and is kept until they are finished: the figures are kept once.
    if (keep_units)
        per_unit.begin(run.limits, run.in_force, inputs.count(), run.process.active ? &run.process.lot : nullptr);

    // Workers take the next input and judge it; this thread reports the
    // units in input order.
    const size_t workers = std::max<size_t>(1, o.jobs);
    Progress progress(inputs.count(), o.quiet);
    StandardOutput out;
    bool any_failed = false, any_error = false;
    // The first unit of each image (by its decoded bytes), and the units
    // that repeat one; files passed over in folders.
    FirstOfImage first_of_image;
    if (inputs.count())
        first_of_image.reserve(*inputs.count());
    std::vector<std::string> duplicates, skipped;
    size_t units = 0;
    // An input with the unique name its files take, given in input order
    // (next_input runs under the pipeline's lock), and a judged unit with
    // what its worker made of it for the pictures, pages and JSON.
    struct NamedInput {
        InputItem item;
        std::string name;
    };
    struct Judged {
        UnitResult unit;
        std::string name;
        UnitMade made;
    };
    // A failed write or an input that is an output ends the run: no more
    // units are taken.
    auto next_input = [&](NamedInput& input) {
        if (write_failure.failed() || input_is_output.failed() || per_unit.failed() || !inputs.next(input.item))
            return false;
        input.name = keep_units ? per_unit.name(input.item.path) : std::string();
        return true;
    };
    auto judge = [&](size_t index, const NamedInput& input) {
        // The thread's lines are kept per unit: the host model reads back
        // what each operation added, so the list must not grow with the lot.
        clear_captured_log();
        Judged judged{process_unit(context, index, input.item), input.name, {}};
        UnitResult& result = judged.unit;
        // Rows are made here, on the worker, so that the reporting thread
        // only writes them; the unit's pictures, pages and JSON too.
        if (o.csv)
            result.csv = csv_row(result, run.in_force);
        if (o.jsonl)
            result.jsonl = jsonl_row(result, run.in_force);
        add_manifest_columns(run.process, result.file, result.csv, result.jsonl);
        if (keep_units && result.skipped.empty())
            judged.made = per_unit.make(index, input.name, result);
        return judged;
    };
    auto report = [&](size_t index, Judged& judged) {
        UnitResult& u = judged.unit;
        if (!u.skipped.empty()) {
            skipped.push_back(shown_path(u.file) + " (" + u.skipped + ")");
            progress.done(index + 1);
            return;
        }
        ++units;
        if (!u.image_sha256.empty()) {
            if (const std::optional<std::string> first = first_of_image.earlier(u.image_sha256, u.file)) {
                mark_duplicate(u, *first, o, run.in_force, run.process, duplicates);
                // Rare: made again here, with the warning.
                if (keep_units) {
                    per_unit.take_back(judged.made);
                    judged.made = per_unit.make(index, judged.name, u);
                }
            }
        }
        u.report.reset();
        any_failed = any_failed || u.verdict.status == UnitStatus::Fail;
        any_error = any_error || u.verdict.status == UnitStatus::Error;
        if (u.verdict.status == UnitStatus::Error && !input_is_output.failed()) {
            progress.finish();
            std::fprintf(stderr, "zandrel-inspect: %s: %s\n", shown_path(u.file).c_str(), one_line(u.verdict.error).c_str());
        }
        write_row(csv, u.csv);
        write_row(jsonl, u.jsonl);
        if (print_text && (o.report == ReportMode::Full || u.verdict.status != UnitStatus::Pass))
            progress.before_output();
        if (print_text && o.report == ReportMode::Full)
            out.put_text(u.read ? u.text + "\n"
                                : "== " + shown_path(u.file) + " ==\nverdict        " + verdict_line(u) + "\n" +
                                      limits_line(run.in_force) + "\n");
        else if (print_text && u.verdict.status != UnitStatus::Pass)
            out.put(shown_path(u.file) + ": " + verdict_line(u) + "\n");
        // By its place among the lot's units: a file passed over takes an
        // input's index but is no unit of the report's table.
        run.summary.add(units - 1, u.file, u.kind, u.verdict);
        add_process_result(o, run.process, u);
        if (keep_units)
            per_unit.write(std::move(judged.made));
        progress.done(index + 1);
    };
    const size_t total = run_in_input_order<NamedInput, Judged, ThreadLogScope>(
        static_cast<unsigned>(workers), (keep_units ? kWindowPerWorkerWithPictures : kWindowPerWorker) * workers,
        next_input, judge, report);
    progress.finish();
    if (input_is_output.failed()) {
        run.exit_status = kExitUsage;
        error = shown_path(input_is_output.path()) + ": " + input_is_output.reason();
        return false;
    }
    if (write_failure.failed()) {
        error = shown_path(write_failure.path()) + ": " + write_failure.reason();
        return false;
    }
    if (!inputs.error().empty()) {
        error = inputs.error();
        return false;
    }
    // A note, not an error: -q leaves it out.
    if (!skipped.empty() && !o.quiet) {
        std::string note = format("zandrel-inspect: note: %zu file%s in the folders %s no EEPROM image and %s passed over: ",
                                  skipped.size(), skipped.size() == 1 ? "" : "s", skipped.size() == 1 ? "is" : "are",
                                  skipped.size() == 1 ? "was" : "were");
        for (size_t i = 0; i < skipped.size() && i < kSkippedShown; ++i)
            note += (i > 0 ? ", " : "") + one_line(skipped[i]);
        if (skipped.size() > kSkippedShown)
            note += format(" and %zu more", skipped.size() - kSkippedShown);
        std::fprintf(stderr, "%s; name a file to inspect it as a unit\n", note.c_str());
    }
    if (units == 0) {
        run.exit_status = kExitUsage;
        error = "no EEPROM image given (the folders and lists named hold none)";
        return false;
    }
    if (!read_back_process_values(run.process, error))
        return false;
    // The rows are all written: they reach the disk while the statistics
    // are worked out, instead of after them in the commit (the sync of 10^5
    // units' rows took as long as the statistics).
    for (OutputFile* file : {csv, jsonl})
        if (file != nullptr)
            file->sync_to_disk();
    // The lot's statistics on every CPU too, the summary's and the process
    // view's: they are the run's end, and no worker's.
    WorkerPool pool(static_cast<unsigned>(workers));
    const ParallelJobs on_every_cpu = [&pool](size_t count, const std::function<void(size_t)>& job) {
        pool.run(count, job);
    };
    run.summary.finish(run.limits.mad_k, on_every_cpu);
    if (outliers != nullptr && !run.summary.complete()) {
        error = shown_path(*o.outliers) + ": the outliers were not computed (the temporary file of the figures "
                                          "could not be written)";
        return false;
    }
    write_row(outliers, outliers_csv(run.summary));

    // The reports written so far must have reached standard output before
    // the OutputSet writes to it.
    if (out.error != 0) {
        error = std::string("standard output: cannot write: ") + std::strerror(out.error);
        return false;
    }
    if (o.detail_dir)
        run.written.push_back(*o.detail_dir + "/");
    std::string process_text;
    finish_process_run(o, run.limits, run.process, process_text, on_every_cpu);
    if (print_text && (total > 1 || o.report == ReportMode::Summary)) {
        run.summary_text = text_summary(run.summary, run.in_force);
        if (!duplicates.empty()) {
            run.summary_text += format("%zu unit%s repeat%s the image of an earlier one (duplicate_of): ", duplicates.size(),
                                       duplicates.size() == 1 ? "" : "s", duplicates.size() == 1 ? "s" : "");
            for (size_t i = 0; i < duplicates.size() && i < kSkippedShown; ++i)
                run.summary_text += (i > 0 ? "; " : "") + duplicates[i];
            if (duplicates.size() > kSkippedShown)
                run.summary_text += format("; and %zu more", duplicates.size() - kSkippedShown);
            run.summary_text += "\n";
        }
        run.summary_text += process_text + "\n";
    }
    run.exit_status = any_error ? kExitBadFile : any_failed ? kExitFailed : kExitOk;
    return true;
}

} // namespace zandrel_inspect
