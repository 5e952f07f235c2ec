// SPDX-License-Identifier: Apache-2.0
// zandrel-inspect: plays the camera host for the zandrel EEPROM plug-in.
//
// It loads the plug-in with dlopen, runs one camera start per EEPROM image
// and reports what the plug-in decided, wrote and logged, and each unit's
// verdict against the lot's limits (the lot pipeline, lot_run.h). Every output
// goes through one OutputSet, committed only when all of them are complete,
// so a failed or interrupted run leaves no file behind.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "files/cleanup_registry.h"
#include "files/output_set.h"
#include "input/read_input.h"
#include "lot_outputs.h"
#include "lot_run.h"
#include "options.h"
#include "report/html_process.h"
#include "report/process_pictures.h"
#include "report/rows.h"
#include "report/summary.h"
#include "report/text_report.h"
#include "text/message_text.h"
#include "text/text_format.h"
#include "unit/plugin_host.h"
#include "unit/plugin_identity.h"
#include "unit/unit_result.h"

namespace zandrel_inspect {
namespace {

using zandrel_plot::PictureFormat;

// Bound of what the tool reads into memory: far beyond any tuning record,
// small enough that a wrong file name cannot exhaust memory.
constexpr size_t kMaxRecordFileBytes = 64u << 20;

int fail(int status, const std::string& message)
{
    std::fprintf(stderr, "zandrel-inspect: %s\n", one_line(message).c_str());
    return status;
}

int fail_file(const std::string& path, const std::string& reason)
{
    return fail(kExitBadFile, shown_path(path) + ": " + reason);
}

// Standard output as the last output of the set, after every file it names.
int commit_with_report(OutputSet& outputs, const std::string& report)
{
    std::string error;
    OutputFile* out = outputs.create("-", error, CommitOrder::Index);
    if (out == nullptr)
        return fail(kExitBadFile, error);
    out->write(terminal_text(report));
    if (!outputs.commit(error))
        return fail(kExitBadFile, error);
    return kExitOk;
}

int write_sample(const Options& o)
{
    const std::vector<uint8_t> image = make_sample_image(*o.sample, o.seed);
    std::string error;
    OutputSet outputs;
    OutputFile* file = outputs.create(o.output, error);
    if (file == nullptr)
        return fail_file(o.output, error);
    file->write(image.data(), image.size());
    const std::string note = format("wrote %s: %zu-byte EEPROM image of a %s unit (maker id 0x%02X), seed %u\n",
                                    shown_path(o.output).c_str(), image.size(), maker_name(zandrel_host::kind_of(*o.sample)),
                                    image[EEPROM_MAKER_ID_OFFSET], o.seed);
    if (o.output != "-")
        return commit_with_report(outputs, o.quiet ? "" : note);
    // The image itself is on standard output; the note goes beside it.
    if (!outputs.commit(error))
        return fail(kExitBadFile, error);
    if (!o.quiet)
        std::fputs(note.c_str(), stderr);
    return kExitOk;
}

// "zandrel-inspect 1.0 (lot schema 1)\nplug-in PATH\nbuild id HEX\n".
std::string version_text(const Plugin& plugin)
{
    const std::string id = loaded_build_id(plugin);
    return std::string("zandrel-inspect ") + kToolVersion + " (lot schema " + std::to_string(kLotSchemaVersion) +
           ")\nplug-in " + plugin.path + "\nbuild id " + (id.empty() ? "(none)" : id) + "\n";
}

int print_version(const Options& o)
{
    Plugin plugin;
    std::string error;
    const std::string path = o.plugin ? *o.plugin : default_plugin_path();
    if (!load_plugin(path, plugin, error))
        return fail_file(path, error);
    OutputSet outputs;
    return commit_with_report(outputs, version_text(plugin));
}

// The files a run wrote, a line each; a picture or report folder with more
// than kFolderFilesListed files is one line with its count instead (a lot's
// report is thousands of files), the report's front page still named.
constexpr size_t kFolderFilesListed = 12;

// `outputs`' files but those of the detail folder, then `more`.
std::vector<std::string> written_lines(OutputSet& outputs, const std::vector<std::string>& more, const Options& o)
{
    struct Folder {
        std::string prefix; // the folder as the paths in it begin
        size_t files = 0;
    };
    std::vector<Folder> folders;
    for (const std::optional<std::string>& dir : {o.png_dir, o.svg_dir, o.html_dir})
        if (dir)
            folders.push_back({*dir + "/"});
    auto folder_of = [&folders](const std::string& path) -> Folder* {
        for (Folder& f : folders)
            if (path.compare(0, f.prefix.size(), f.prefix) == 0)
                return &f;
        return nullptr;
    };
    // Twice over the set's files, each path handed over alone: a lot's
    // pictures are too many to hold as a list.
    const std::string detail = o.detail_dir ? *o.detail_dir + "/" : std::string();
    auto for_each_written = [&](const std::function<void(const std::string&)>& visit) {
        outputs.for_each_written([&](const std::string& path) {
            if (detail.empty() || path.compare(0, detail.size(), detail) != 0)
                visit(path);
        });
        for (const std::string& path : more)
            visit(path);
    };
    for_each_written([&](const std::string& path) {
        if (Folder* f = folder_of(path))
            ++f->files;
    });

    const std::string front_page = o.html_dir ? *o.html_dir + "/index.html" : std::string();
    std::vector<std::string> lines;
    for_each_written([&](const std::string& path) {
        const Folder* f = folder_of(path);
        if (f == nullptr || f->files <= kFolderFilesListed || path == front_page)
            lines.push_back(shown_path(path));
    });
    for (const Folder& f : folders)
        if (f.files > kFolderFilesListed)
            lines.push_back(format("%s (%zu files)", shown_path(f.prefix).c_str(), f.files));
    return lines;
}

ProcessPictureInput process_pictures(const ProcessRun& process, const Options& o)
{
    ProcessPictureInput in;
    in.lot = &process.lot;
    in.reference = process.reference ? &*process.reference : nullptr;
    in.order = o.order;
    in.charts = &process.charts;
    in.yields = &process.yields;
    in.comparisons = &process.comparisons;
    return in;
}

int inspect(const Options& o)
{
    std::string error;
    OutputSet outputs;

    // Output places first: a run that cannot write its results should not
    // get as far as running the plug-in.
    const bool json_to_stdout = o.json && *o.json == "-";
    const std::string plugin_path = o.plugin ? *o.plugin : default_plugin_path();
    LotOutputs per_unit;
    std::string failed_path;
    if (!per_unit.open(o, outputs, failed_path, error))
        return fail_file(failed_path, error);

    Plugin plugin;
    if (!load_plugin(plugin_path, plugin, error))
        return fail_file(plugin_path, error);
    per_unit.plugin_loaded(plugin.path);

    std::vector<uint8_t> given_record;
    if (o.lsc_record) {
        if (!read_input(*o.lsc_record, kMaxRecordFileBytes, given_record, error))
            return fail_file(*o.lsc_record, error);
        if (given_record.size() < LSC_TUNE_MIN_SIZE)
            return fail_file(*o.lsc_record, format("lens-shading record is %zu bytes long; it must hold at least %d bytes",
                                                   given_record.size(), LSC_TUNE_MIN_SIZE));
    }

    // The lot: every input a unit, reported, drawn and written as it
    // completes; the lot's pictures and the report's index at the end.
    LotRun lot;
    bool stdout_taken = json_to_stdout;
    for (const std::optional<std::string>* out :
         {&o.csv, &o.jsonl, &o.outliers, &o.capability, &o.drift, &o.yield, &o.comparison, &o.derive_limits})
        stdout_taken = stdout_taken || (*out && **out == "-");
    if (!run_lot(o, plugin, o.lsc_record ? &given_record : nullptr, per_unit, stdout_taken, outputs, lot, error))
        return fail(lot.exit_status, error);
    const size_t units = lot.summary.units();
    if (per_unit.wanted()) {
        LotExtras extras;
        extras.html_title = format("zandrel-inspect lot report: %zu unit%s, mode %dx%d, crc_flags 0x%02X, limits: %s, "
                                   "sha256 %s",
                                   units, units == 1 ? "" : "s", o.start.width, o.start.height, o.start.crc_flags,
                                   lot.in_force.sources.c_str(), lot.in_force.sha256.c_str());
        // The process view's pictures after the lot's, and its page beside the report's index.
        if (units > 1 && (o.png_dir || o.svg_dir))
            extras.pictures = process_drawings(process_pictures(lot.process, o));
        if (units > 1 && o.html_dir) {
            ProcessPage page{process_pictures(lot.process, o), &lot.process.capability_rows, &lot.process.files};
            if (!process_page(page, extras.process_page, error))
                return fail_file(*o.html_dir + "/process.html", error);
        }
        if (!per_unit.finish(lot.summary, extras, failed_path, error))
            return fail_file(failed_path, error);
    }

    // The detail folder is one line (of lot.written), however many files it holds.
    const std::vector<std::string> written = written_lines(outputs, lot.written, o);
    if (stdout_taken) {
        if (!outputs.commit(error))
            return fail(kExitBadFile, error);
        if (!o.quiet)
            for (const std::string& line : written)
                std::fprintf(stderr, "wrote %s\n", line.c_str());
        return lot.exit_status;
    }
    // The reports went out as the units completed; the summary and the
    // list of files follow once the files are in place.
    std::string text = lot.summary_text;
    if (!written.empty() && o.report != ReportMode::None) {
        text += "Files written:\n";
        for (const std::string& line : written)
            text += "  " + line + "\n";
    }
    const int status = commit_with_report(outputs, text);
    return status != kExitOk ? status : lot.exit_status;
}

} // namespace
} // namespace zandrel_inspect

int main(int argc, char** argv)
{
    using namespace zandrel_inspect;
    install_cleanup_handlers();
    const ParsedCommandLine command = parse_command_line(argc, argv);
    if (command.exit_status) {
        if (*command.exit_status == kExitOk) {
            OutputSet outputs;
            return commit_with_report(outputs, command.message);
        }
        return fail(*command.exit_status, command.message + " (see --help)");
    }
    if (command.options.version)
        return print_version(command.options);
    return command.options.sample ? write_sample(command.options) : inspect(command.options);
}
