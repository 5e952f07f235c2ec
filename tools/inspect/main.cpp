// zandrel-inspect: plays the camera host for the zandrel EEPROM plug-in.
//
// It loads the plug-in with dlopen, runs one camera start per EEPROM image
// and reports what the plug-in decided, wrote and logged, and each unit's
// verdict against the lot's limits (the lot pipeline, lot.h). Every output
// goes through one OutputSet, committed only when all of them are complete,
// so a failed or interrupted run leaves no file behind.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "analysis.h"
#include "cleanup_registry.h"
#include "input_files.h"
#include "json_report.h"
#include "lot.h"
#include "message_text.h"
#include "options.h"
#include "output_set.h"
#include "plugin_host.h"
#include "plugin_identity.h"
#include "report.h"
#include "summary.h"
#include "text_format.h"
#include "unit_names.h"
#include "views.h"

namespace zandrel_inspect {
namespace {

// Bound of what the tool reads into memory: far beyond any tuning record,
// small enough that a wrong file name cannot exhaust memory.
constexpr size_t kMaxRecordFileBytes = 64u << 20;

// The longest name a unit's picture adds to the unit's name (views.h), so
// that every picture name fits NAME_MAX.
constexpr size_t kLongestPictureSuffix = sizeof("-golden-mesh.png") - 1;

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
    out->write(report);
    if (!outputs.commit(error))
        return fail(kExitBadFile, error);
    return kExitOk;
}

// The PNG file of a picture, encoded in memory so that the only writes to
// the disk are the output writer's own, every one checked.
bool png_file_bytes(const RgbImage& image, std::string& bytes, std::string& error)
{
    char* data = nullptr;
    size_t size = 0;
    std::FILE* memory = open_memstream(&data, &size);
    if (memory == nullptr) {
        error = "out of memory";
        return false;
    }
    const bool ok = write_png(image, memory, error);
    const bool closed = std::fclose(memory) == 0;
    if (ok && closed)
        bytes.assign(data, size);
    std::free(data);
    if (ok && !closed)
        error = "out of memory";
    return ok && closed;
}

const char* maker_name(Maker maker)
{
    return maker == Maker::Qorin ? "QORIN" : "VELTA";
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
                                    shown_path(o.output).c_str(), image.size(), maker_name(*o.sample),
                                    image[EEPROM_MAKER_ID_OFFSET], o.seed);
    if (o.output != "-")
        return commit_with_report(outputs, note);
    // The image itself is on standard output; the note goes beside it.
    if (!outputs.commit(error))
        return fail(kExitBadFile, error);
    std::fputs(note.c_str(), stderr);
    return kExitOk;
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

int inspect(const Options& o)
{
    std::string error;
    OutputSet outputs;

    // Output places first: a run that cannot write its results should not
    // get as far as running the plug-in.
    const bool json_to_stdout = o.json && *o.json == "-";
    if (o.png_dir && !outputs.make_folder(*o.png_dir, error))
        return fail_file(*o.png_dir, error);
    // The JSON document names the pictures: renamed after them.
    OutputFile* json_file = nullptr;
    if (o.json && (json_file = outputs.create(*o.json, error, CommitOrder::Index)) == nullptr)
        return fail_file(*o.json, error);

    Plugin plugin;
    const std::string plugin_path = o.plugin ? *o.plugin : default_plugin_path();
    if (!load_plugin(plugin_path, plugin, error))
        return fail_file(plugin_path, error);

    std::vector<uint8_t> given_record;
    if (o.lsc_record) {
        if (!read_input(*o.lsc_record, kMaxRecordFileBytes, given_record, error))
            return fail_file(*o.lsc_record, error);
        if (given_record.size() < LSC_TUNE_MIN_SIZE)
            return fail_file(*o.lsc_record, format("lens-shading record is %zu bytes long; it must hold at least %d bytes",
                                                   given_record.size(), LSC_TUNE_MIN_SIZE));
    }

    // The lot: every input a unit, reported as it completes. The whole-lot
    // JSON document and the heatmaps need the units kept.
    LotRun lot;
    const bool stdout_taken = json_to_stdout || (o.csv && *o.csv == "-") || (o.jsonl && *o.jsonl == "-");
    if (!run_lot(o, plugin, o.lsc_record ? &given_record : nullptr, o.json || o.png_dir, stdout_taken, outputs, lot,
                 error))
        return fail(lot.exit_status, error);
    std::vector<const UnitReport*> units;
    for (const UnitResult& u : lot.kept)
        if (u.report)
            units.push_back(&*u.report);
    const bool several = lot.summary.units() > 1;

    std::vector<std::vector<PictureInfo>> pictures(units.size());
    if (o.png_dir) {
        std::vector<std::string> files;
        for (const UnitReport* unit : units)
            files.push_back(unit->file);
        const std::vector<std::string> names = unit_file_names(files, NAME_MAX - kLongestPictureSuffix);
        for (size_t i = 0; i < units.size(); ++i)
            for (Picture& picture : unit_pictures(*units[i], *o.png_dir, names[i], o.png_table)) {
                std::string bytes;
                OutputFile* file = outputs.create(picture.info.file, error);
                if (file == nullptr || !png_file_bytes(picture.image, bytes, error))
                    return fail_file(picture.info.file, error);
                // A full disk ends the run here, not after every picture is drawn.
                if (!file->write(bytes))
                    return fail_file(picture.info.file, file->failure());
                pictures[i].push_back(picture.info);
            }
    }

    std::string json_text;
    if (o.json) {
        nlohmann::ordered_json document;
        document["tool"] = "zandrel-inspect";
        document["plugin"] = plugin.path;
        document["units"] = nlohmann::ordered_json::array();
        size_t next = 0;
        for (const UnitResult& u : lot.kept) {
            nlohmann::ordered_json unit =
                u.report ? json_unit(*u.report, pictures[next++]) : nlohmann::ordered_json::object();
            unit["file"] = u.file;
            unit["verdict"] = unit_status_name(u.verdict.status);
            unit["failed_limits"] = nlohmann::ordered_json::array();
            for (const FailedLimit& f : u.verdict.failed)
                unit["failed_limits"].push_back(f.text);
            if (!u.read)
                unit["error"] = u.verdict.error;
            document["units"].push_back(unit);
        }
        if (several)
            document["summary"] = json_summary(lot.summary);
        json_text = document.dump(1) + "\n";
        json_file->write(json_text);
    }

    std::vector<std::string> written = outputs.staged_paths();
    written.insert(written.end(), lot.written.begin(), lot.written.end());
    if (stdout_taken) {
        if (!outputs.commit(error))
            return fail(kExitBadFile, error);
        for (const std::string& path : written)
            std::fprintf(stderr, "wrote %s\n", shown_path(path).c_str());
        return lot.exit_status;
    }
    // The reports went out as the units completed; the summary and the
    // list of files follow once the files are in place.
    std::string text = lot.summary_text;
    if (!written.empty() && o.report != ReportMode::None) {
        text += "Files written:\n";
        for (const std::string& path : written)
            text += "  " + shown_path(path) + "\n";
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
