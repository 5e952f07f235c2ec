// zandrel-inspect: plays the camera host for the zandrel EEPROM plug-in.
//
// It loads the plug-in with dlopen, runs one camera start per EEPROM image
// and reports what the plug-in decided, wrote and logged, and each unit's
// verdict against the lot's limits (the lot pipeline, lot.h). Every output
// file is staged beside its final name and renamed into place only when it
// is complete.
#include <cstdio>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "analysis.h"
#include "json_report.h"
#include "lot.h"
#include "lsc_model.h"
#include "options.h"
#include "output_files.h"
#include "plugin_host.h"
#include "plugin_identity.h"
#include "report.h"
#include "summary.h"
#include "text_format.h"
#include "views.h"

namespace zandrel_inspect {
namespace {

// Bound of what the tool reads into memory: far beyond any tuning record,
// small enough that a wrong file name cannot exhaust memory.
constexpr size_t kMaxRecordFileBytes = 64u << 20;

int fail(int status, const std::string& message)
{
    std::fprintf(stderr, "zandrel-inspect: %s\n", message.c_str());
    return status;
}

int fail_file(const std::string& path, const std::string& reason)
{
    return fail(kExitBadFile, path + ": " + reason);
}

const char* maker_name(Maker maker)
{
    return maker == Maker::Qorin ? "QORIN" : "VELTA";
}

int write_sample(const Options& o)
{
    const std::vector<uint8_t> image = make_sample_image(*o.sample, o.seed);
    std::string error;
    StagedOutputs outputs;
    std::vector<std::string> created;
    if (!prepare_file_place(o.output, created, error))
        return fail_file(o.output, error);
    outputs.remove_folders_on_discard(created);
    if (!outputs.stage_bytes(o.output, std::string(image.begin(), image.end()), error) || !outputs.commit(error))
        return fail_file(o.output, error);
    std::printf("wrote %s: %zu-byte EEPROM image of a %s unit (maker id 0x%02X), seed %u\n", o.output.c_str(),
                image.size(), maker_name(*o.sample), image[EEPROM_MAKER_ID_OFFSET], o.seed);
    return kExitOk;
}

// Picture names must not collide when two images share a file name.
std::vector<std::string> unique_stems(const std::vector<const UnitReport*>& units)
{
    std::map<std::string, int> seen;
    std::vector<std::string> stems;
    for (const UnitReport* unit : units) {
        const std::string stem = file_stem(unit->file);
        const int n = ++seen[stem];
        stems.push_back(n == 1 ? stem : format("%s-%d", stem.c_str(), n));
    }
    return stems;
}

int print_version(const Options& o)
{
    Plugin plugin;
    std::string error;
    const std::string path = o.plugin ? *o.plugin : default_plugin_path();
    if (!load_plugin(path, plugin, error))
        return fail_file(path, error);
    std::fputs(version_text(plugin).c_str(), stdout);
    return kExitOk;
}

int inspect(const Options& o)
{
    std::string error;
    StagedOutputs outputs;

    // Output places first: a run that cannot write its results should not
    // get as far as running the plug-in.
    const bool json_to_stdout = o.json && *o.json == "-";
    if (o.png_dir) {
        std::vector<std::string> created;
        if (!prepare_folder(*o.png_dir, created, error))
            return fail_file(*o.png_dir, error);
        outputs.remove_folders_on_discard(created);
    }
    if (o.json && !json_to_stdout) {
        std::vector<std::string> created;
        if (!prepare_file_place(*o.json, created, error))
            return fail_file(*o.json, error);
        outputs.remove_folders_on_discard(created);
    }

    Plugin plugin;
    const std::string plugin_path = o.plugin ? *o.plugin : default_plugin_path();
    if (!load_plugin(plugin_path, plugin, error))
        return fail_file(plugin_path, error);

    std::vector<uint8_t> given_record;
    if (o.lsc_record) {
        if (!read_file(*o.lsc_record, kMaxRecordFileBytes, given_record, error))
            return fail_file(*o.lsc_record, error);
        if (given_record.size() < LSC_TUNE_MIN_SIZE)
            return fail_file(*o.lsc_record, format("lens-shading record is %zu bytes long; it must hold at least %d bytes",
                                                   given_record.size(), LSC_TUNE_MIN_SIZE));
    }

    // The lot: every input a unit, reported as it completes. The whole-lot
    // JSON document and the heatmaps need the units kept.
    LotRun lot;
    const bool stdout_taken = json_to_stdout || (o.csv && *o.csv == "-") || (o.jsonl && *o.jsonl == "-");
    if (!run_lot(o, plugin, o.lsc_record ? &given_record : nullptr, o.json || o.png_dir, stdout_taken, lot, error))
        return fail(lot.exit_status, error);
    std::vector<const UnitReport*> units;
    for (const UnitResult& u : lot.kept)
        if (u.report)
            units.push_back(&*u.report);
    const bool several = lot.summary.units() > 1;

    std::vector<std::vector<PictureInfo>> pictures(units.size());
    if (o.png_dir) {
        const std::vector<std::string> stems = unique_stems(units);
        for (size_t i = 0; i < units.size(); ++i)
            for (Picture& picture : unit_pictures(*units[i], *o.png_dir, stems[i], o.png_table)) {
                if (!outputs.stage_png(picture.info.file, picture.image, error))
                    return fail_file(picture.info.file, error);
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
        if (!json_to_stdout && !outputs.stage_bytes(*o.json, json_text, error))
            return fail_file(*o.json, error);
    }

    if (!outputs.commit(error))
        return fail(kExitBadFile, error);
    std::vector<std::string> written = outputs.committed();
    written.insert(written.end(), lot.written.begin(), lot.written.end());

    if (json_to_stdout) {
        std::fwrite(json_text.data(), 1, json_text.size(), stdout);
        for (const std::string& path : written)
            std::fprintf(stderr, "wrote %s\n", path.c_str());
        return lot.exit_status;
    }
    if (!written.empty() && !stdout_taken && o.report != ReportMode::None) {
        std::string text = "Files written:\n";
        for (const std::string& path : written)
            text += "  " + path + "\n";
        std::fwrite(text.data(), 1, text.size(), stdout);
    }
    return lot.exit_status;
}

} // namespace
} // namespace zandrel_inspect

int main(int argc, char** argv)
{
    using namespace zandrel_inspect;
    const ParsedCommandLine command = parse_command_line(argc, argv);
    if (command.exit_status) {
        if (*command.exit_status == kExitOk) {
            std::fputs(command.message.c_str(), stdout);
            return kExitOk;
        }
        return fail(*command.exit_status, command.message + " (see --help)");
    }
    if (command.options.version)
        return print_version(command.options);
    return command.options.sample ? write_sample(command.options) : inspect(command.options);
}
