// zandrel-inspect: plays the camera host for the zandrel EEPROM plug-in.
//
// It loads the plug-in with dlopen, runs one camera start per EEPROM image
// and reports what the plug-in decided, wrote and logged. Every input is
// read and checked before anything is written, and every output file is
// staged beside its final name and renamed into place only when all of them
// are complete, so a failed run leaves no file behind.
#include <cstdio>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "analysis.h"
#include "json_report.h"
#include "lsc_model.h"
#include "options.h"
#include "output_files.h"
#include "plugin_host.h"
#include "report.h"
#include "summary.h"
#include "text_format.h"
#include "plot/canvas.h"
#include "views.h"

namespace zandrel_inspect {
namespace {

using zandrel_plot::PictureFormat;

// Bounds of what the tool reads into memory: far beyond any EEPROM part or
// tuning record, small enough that a wrong file name cannot exhaust memory.
constexpr size_t kMaxImageFileBytes = 16u << 20;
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

struct Input {
    std::string file;
    ImageFormat format;
    std::vector<uint8_t> bytes;
};

// Picture names must not collide when two images share a file name.
std::vector<std::string> unique_stems(const std::vector<Input>& inputs)
{
    std::map<std::string, int> seen;
    std::vector<std::string> stems;
    for (const Input& input : inputs) {
        const std::string stem = file_stem(input.file);
        const int n = ++seen[stem];
        stems.push_back(n == 1 ? stem : format("%s-%d", stem.c_str(), n));
    }
    return stems;
}

int inspect(const Options& o)
{
    std::string error;
    StagedOutputs outputs;

    // Output places first: a run that cannot write its results should not
    // get as far as running the plug-in.
    const bool json_to_stdout = o.json && *o.json == "-";
    for (const std::optional<std::string>& dir : {o.png_dir, o.svg_dir}) {
        if (!dir)
            continue;
        std::vector<std::string> created;
        if (!prepare_folder(*dir, created, error))
            return fail_file(*dir, error);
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

    std::vector<Input> inputs;
    for (const std::string& file : o.images) {
        std::vector<uint8_t> bytes;
        if (!read_file(file, kMaxImageFileBytes, bytes, error))
            return fail_file(file, error);
        ImageParseResult parsed = parse_eeprom_image(bytes.data(), bytes.size());
        if (!parsed.ok)
            return fail_file(file, parsed.error);
        inputs.push_back(Input{file, parsed.format, std::move(parsed.bytes)});
    }

    const StartSettings settings{o.crc_flags, o.actuator, o.width, o.height, o.all_slots};
    std::vector<UnitReport> units;
    for (const Input& input : inputs) {
        if (o.lsc_record) {
            units.push_back(inspect_unit(plugin, input.file, input.format, input.bytes, settings, given_record,
                                         format("%s (%zu bytes)", o.lsc_record->c_str(), given_record.size())));
            continue;
        }
        // The host keeps a record per module design; the tool's model has
        // one per maker, chosen as the plug-in identifies the module.
        const module_kind kind = identify_module(plugin, input.bytes[EEPROM_MAKER_ID_OFFSET], o.actuator).kind;
        const Maker maker = kind == MODULE_VELTA ? Maker::Velta : Maker::Qorin;
        std::string source = format("built in, %s lens model: golden table and twelve rolloff tables", maker_name(maker));
        if (kind == MODULE_NOT_SUPPORTED)
            source += " (module not supported: QORIN's taken)";
        units.push_back(
            inspect_unit(plugin, input.file, input.format, input.bytes, settings, make_lsc_record(maker), source));
    }
    const bool several = units.size() > 1;
    Summary summary;
    if (several)
        summary = summarise(units);

    std::vector<std::vector<PictureInfo>> pictures(units.size());
    if (o.png_dir || o.svg_dir) {
        const std::vector<std::string> stems = unique_stems(inputs);
        ViewSettings views;
        views.rolloff_table = o.png_table;
        if (o.scale_lot)
            views.lot = lot_scales(units, o.png_table);
        for (size_t i = 0; i < units.size(); ++i) {
            const std::vector<UnitDrawing> drawings = unit_drawings(units[i], views);
            for (const auto& [format, dir] : {std::pair{PictureFormat::Png, o.png_dir}, {PictureFormat::Svg, o.svg_dir}}) {
                if (!dir)
                    continue;
                for (const UnitDrawing& d : drawings) {
                    const std::string file = *dir + "/" + stems[i] + "-" + d.suffix + "." + picture_extension(format);
                    std::string bytes;
                    if (!encode_drawing(d.drawing, format, bytes, error) || !outputs.stage_bytes(file, bytes, error))
                        return fail_file(file, error);
                    pictures[i].push_back(PictureInfo{d.view, file, d.drawing.width, d.drawing.height});
                }
            }
        }
    }

    std::string json_text;
    if (o.json) {
        nlohmann::ordered_json document;
        document["tool"] = "zandrel-inspect";
        document["plugin"] = plugin.path;
        document["units"] = nlohmann::ordered_json::array();
        for (size_t i = 0; i < units.size(); ++i)
            document["units"].push_back(json_unit(units[i], pictures[i]));
        if (several)
            document["summary"] = json_summary(summary);
        json_text = document.dump(1) + "\n";
        if (!json_to_stdout && !outputs.stage_bytes(*o.json, json_text, error))
            return fail_file(*o.json, error);
    }

    if (!outputs.commit(error))
        return fail(kExitBadFile, error);

    if (json_to_stdout) {
        std::fwrite(json_text.data(), 1, json_text.size(), stdout);
        for (const std::string& path : outputs.committed())
            std::fprintf(stderr, "wrote %s\n", path.c_str());
        return kExitOk;
    }
    std::string text;
    for (const UnitReport& unit : units)
        text += text_report(unit) + "\n";
    if (several)
        text += text_summary(summary) + "\n";
    if (!outputs.committed().empty()) {
        text += "Files written:\n";
        for (const std::string& path : outputs.committed())
            text += "  " + path + "\n";
    }
    std::fwrite(text.data(), 1, text.size(), stdout);
    return kExitOk;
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
    return command.options.sample ? write_sample(command.options) : inspect(command.options);
}
