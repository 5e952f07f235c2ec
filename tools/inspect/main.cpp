// zandrel-inspect: plays the camera host for the zandrel EEPROM plug-in.
//
// It loads the plug-in with dlopen, runs one camera start per EEPROM image
// and reports what the plug-in decided, wrote and logged. Every input is
// read and checked before anything is written, and every output goes
// through one OutputSet, committed only when all of them are complete, so a
// failed or interrupted run leaves no file behind.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "analysis.h"
#include "cleanup_registry.h"
#include "input_files.h"
#include "html_report.h"
#include "json_report.h"
#include "lot_view.h"
#include "lot_views.h"
#include "lsc_model.h"
#include "message_text.h"
#include "options.h"
#include "parallel_for.h"
#include "output_set.h"
#include "plugin_host.h"
#include "report.h"
#include "summary.h"
#include "text_format.h"
#include "plot/canvas.h"
#include "unit_names.h"
#include "views.h"

namespace zandrel_inspect {
namespace {

using zandrel_plot::PictureFormat;

// Bounds of what the tool reads into memory: far beyond any EEPROM part or
// tuning record, small enough that a wrong file name cannot exhaust memory.
constexpr size_t kMaxImageFileBytes = 16u << 20;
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

struct Input {
    std::string file;
    ImageFormat format;
    std::vector<uint8_t> bytes;
};

int inspect(const Options& o)
{
    std::string error;
    OutputSet outputs;

    // Output places first: a run that cannot write its results should not
    // get as far as running the plug-in.
    const bool json_to_stdout = o.json && *o.json == "-";
    for (const std::optional<std::string>& dir : {o.png_dir, o.svg_dir, o.html_dir})
        if (dir && !outputs.make_folder(*dir, error))
            return fail_file(*dir, error);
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

    std::vector<Input> inputs;
    for (const std::string& file : o.images) {
        std::vector<uint8_t> bytes;
        if (!read_input(file, kMaxImageFileBytes, bytes, error))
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

    const unsigned jobs = o.jobs > 0 ? o.jobs : std::max(1u, std::thread::hardware_concurrency());
    std::vector<std::vector<PictureInfo>> pictures(units.size());
    std::vector<PictureInfo> lot_pictures;
    // Pictures are encoded on -j threads; this thread writes them, each into
    // its format's folder as <prefix><suffix>.<ext>.
    std::vector<PictureFormat> formats;
    if (o.png_dir)
        formats.push_back(PictureFormat::Png);
    if (o.svg_dir)
        formats.push_back(PictureFormat::Svg);
    FirstFailure failure;
    auto write_pictures = [&](const std::vector<EncodedPicture>& encoded, const std::string& prefix,
                              std::vector<PictureInfo>& written) {
        for (const EncodedPicture& e : encoded) {
            const std::string& dir = e.format == PictureFormat::Png ? *o.png_dir : *o.svg_dir;
            const std::string path = dir + "/" + prefix + e.suffix + "." + picture_extension(e.format);
            std::string reason = e.error;
            OutputFile* file = reason.empty() ? outputs.create(path, reason) : nullptr;
            if (file == nullptr)
                return failure.set(path, reason);
            file->write(e.bytes);
            written.push_back(PictureInfo{e.view, path, e.width, e.height});
        }
    };
    std::vector<std::string> files;
    for (const Input& input : inputs)
        files.push_back(input.file);
    const std::vector<std::string> names = unit_file_names(files, NAME_MAX - kLongestPictureSuffix);
    ViewSettings views;
    views.rolloff_table = o.png_table;
    if (o.scale_lot)
        views.lot = lot_scales(units, o.png_table);
    if (!formats.empty()) {
        parallel_batches<std::vector<EncodedPicture>>(
            units.size(), jobs, [&](size_t i) { return encode_drawings(unit_drawings(units[i], views), formats); },
            [&](size_t i, const std::vector<EncodedPicture>& encoded) {
                if (!failure.failed())
                    write_pictures(encoded, names[i] + "-", pictures[i]);
            });
        if (several && !failure.failed())
            write_pictures(encode_drawings(lot_drawings(lot_view_of(units, names), units), formats), "", lot_pictures);
        if (failure.failed())
            return fail_file(failure.path(), failure.reason());
    }

    if (o.html_dir) {
        HtmlReportSettings html;
        html.dir = *o.html_dir;
        html.title = format("zandrel-inspect lot report: %zu unit%s, mode %dx%d, crc_flags 0x%02X", units.size(),
                            units.size() == 1 ? "" : "s", o.width, o.height, o.crc_flags);
        html.views = views;
        html.jobs = jobs;
        std::string failed_path;
        if (!write_html_report(lot_view_of(units, names), units, html, outputs, failed_path, error))
            return fail_file(failed_path, error);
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
        if (!lot_pictures.empty())
            document["lot_pictures"] = json_pictures(lot_pictures);
        json_text = document.dump(1) + "\n";
        json_file->write(json_text);
    }

    const std::vector<std::string> written = outputs.staged_paths();
    if (json_to_stdout) {
        if (!outputs.commit(error))
            return fail(kExitBadFile, error);
        for (const std::string& path : written)
            std::fprintf(stderr, "wrote %s\n", shown_path(path).c_str());
        return kExitOk;
    }
    std::string text;
    for (const UnitReport& unit : units)
        text += text_report(unit) + "\n";
    if (several)
        text += text_summary(summary) + "\n";
    if (!written.empty()) {
        text += "Files written:\n";
        for (const std::string& path : written)
            text += "  " + shown_path(path) + "\n";
    }
    return commit_with_report(outputs, text);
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
    return command.options.sample ? write_sample(command.options) : inspect(command.options);
}
