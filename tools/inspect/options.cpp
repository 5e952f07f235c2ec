// SPDX-License-Identifier: Apache-2.0
#include "options.h"

#include <sys/stat.h>

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <tuple>

#include "text/message_text.h"
#include "usable_cpus.h"

namespace zandrel_inspect {

namespace {

// Whether two output paths name one file: spelt alike once made absolute,
// or the same existing file (a hard link, a link to it).
bool same_file(const std::string& a, const std::string& b)
{
    // Both paths are made absolute and tidied as text alone, so files that do not exist yet can
    // still be compared: from /w, 'a.csv' and 'x/../a.csv' both become /w/a.csv.
    std::error_code ec;
    const std::filesystem::path pa = std::filesystem::absolute(a, ec).lexically_normal();
    const std::filesystem::path pb = std::filesystem::absolute(b, ec).lexically_normal();
    if (pa == pb)
        return true;
    // stat follows symbolic links, so two spellings that reach one inode on one device match. It
    // needs both files to exist; when either is missing, only the comparison of spellings above
    // counts and the result here is false.
    struct stat sa, sb;
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Whole decimal (or, with hex, 0x-prefixed) number, optional sign, nothing
// else; false when it is not one or does not fit in long long.
bool parse_integer(const std::string& text, bool hex_allowed, long long& value)
{
    // Cleared before the early returns as well, because parse_mode reads errno after a false
    // result: an ERANGE left by an earlier call would turn "not a whole number" into "does not
    // fit".
    errno = 0;
    // strtoll skips leading blanks by itself, so ' 12' would pass if it were not refused here.
    if (text.empty() || text.find_first_of(" \t\n") != std::string::npos)
        return false;
    // The prefix needs at least one character after it. A bare '0x' is read as decimal, stops at
    // the x and fails the end test below.
    const bool hex = hex_allowed && text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const char* begin = text.c_str() + (hex ? 2 : 0);
    // The prefix is skipped before strtoll runs, and strtoll would take a sign at that point, so
    // '0x-5' has to be refused by hand.
    if (hex && (*begin == '-' || *begin == '+'))
        return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtoll(begin, &end, hex ? 16 : 10);
    // errno catches a value beyond long long, end == begin means there were no digits, and a
    // character left at end means trailing text such as the 'k' of '12k'. On overflow value holds
    // the clamped number, so callers must look at the result first.
    return errno == 0 && end != begin && *end == '\0';
}

// What only an inspection uses; --sample refuses them rather than leave
// them without effect.
const char* const kInspectionOptions[] = {"--plugin", "--crc-flags",  "--actuator", "--mode",  "--lsc-record",
                                          "--all-slots", "--json",    "--png",      "--svg",   "--html",
                                          "--files-from", "--limits", "--csv",      "--jsonl", "--detail",
                                          "--outliers", "--report",   "--jobs",     "--no-default-limits",
                                          "--hidden",   "--glob",     "--manifest", "--order",   "--capability",
                                          "--drift",    "--yield",    "--reference", "--comparison", "--derive-limits",
                                          "--derive-k"};

// Printed below the option list by --help. The text repeats defaults and rules that are set
// elsewhere, so a change to those has to be made here too. The 6.67 MADs and 4.5 sigma agree
// because one MAD of a normal spread is about 0.6745 sigma: 6.67 x 0.6745 = 4.50. The raw literal
// has no delimiter of its own, so a closing parenthesis directly followed by a double quote would
// end it.
const char kHelpFooter[] = R"(
One camera start per image, the operations in the order of their slots:
0 calibration items, 1 formatting, then for the items offered 3 autofocus,
4 the host's white balance and 5 lens shading, and 8 the actuator name.

Images are raw binary dumps or text dumps, told apart automatically: hex
pairs (optional 0x prefixes, optional address column such as "0040:", xxd -p),
xxd (any -g, -c, -u), hexdump -C, od -t x1 (any -A, with or without -v) and
i2cdump tables. hexdump's and od's default word dumps are refused. Each image
must hold at least 4288 bytes.

Inputs: files, folders (walked recursively, in sorted order), --files-from
FILE (one path a line, '-' for standard input) and '-' for one image on
standard input. An input that cannot be read or parsed becomes a unit with
status error in every output; the run goes on.

Every unit is judged against the limits: pass, fail (each failed figure
with its value and limit) or error. The built-in limits/default.toml always
apply; --limits FILE (TOML) is laid over them figure by figure. Every output
names the limits in force and their SHA-256. --csv and --jsonl write one row
per unit as units complete, in input order; a value that is not finite is
an empty CSV field and a JSON null.

Lot outliers: a figure further than mad_k median absolute deviations (MADs)
from the median of the units of the same maker; by default 6.67 MADs, 4.5
sigma of a normal spread. Ranked, farthest out first, in the summary, the
HTML report and --outliers FILE.

The process view of the lot: --capability (Cpk per maker and limited figure,
worst first), --drift (changes of level or spread in production order:
--order input, mtime or a column of --manifest), --yield (by maker and
manifest column), --reference LOT.jsonl with --comparison (shift in
reference robust sigma, spread ratio, KS test; also station against
station), --derive-limits OUT.toml (median +- k robust sigma). The summary
names what it found.

Exit status: 0 every unit passed, 1 an input could not be read or parsed or
an output not written, 2 bad command line or limits file (nothing judged),
3 a unit failed its limits.

Examples:
  zandrel-inspect samples/qorin.bin
  zandrel-inspect --json out/units.json --png out samples/qorin.bin samples/velta.bin
  zandrel-inspect --crc-flags 0x1A --actuator wv560 --mode 1052x780 unit.hex
  zandrel-inspect --report summary --csv lot.csv --jsonl lot.jsonl -j 8 lot/
  find lot -name '*.bin' | zandrel-inspect --files-from - --report summary
  adb exec-out cat /sys/bus/i2c/devices/2-0050/eeprom | zandrel-inspect -
  zandrel-inspect --sample velta -o samples/velta.bin)";

} // namespace

// Splits the text at its x and reads both halves; width and height are written only when both are
// good, so a failure leaves the caller's values alone. The 32-bit range is the only bound, so zero
// and negative numbers are accepted: '-1x0' gives -1 and 0.
bool parse_mode(const std::string& text, int32_t& width, int32_t& height, std::string& error)
{
    const std::string quoted = "--mode '" + text + "': ";
    const size_t x = text.find_first_of("xX");
    // Exactly one separator: '4208' has none and '1x2x3' has two. A 0x prefix cannot be told from
    // the separator, so the halves are read as decimal and '0x10' means width 0, height 10.
    if (x == std::string::npos || text.find_first_of("xX", x + 1) != std::string::npos) {
        error = quoted + "expected WIDTHxHEIGHT, two whole numbers such as 4208x3120";
        return false;
    }
    const std::string parts[2] = {text.substr(0, x), text.substr(x + 1)};
    const char* names[2] = {"width", "height"};
    int32_t values[2];
    for (int i = 0; i < 2; ++i) {
        long long v = 0;
        // errno separates the two failures: '4208x' has an empty height, errno stays 0 and the
        // text is no number, while digits too many for long long leave ERANGE and fall through to
        // the range message.
        if (!parse_integer(parts[i], false, v) && errno != ERANGE) {
            error = quoted + names[i] + " '" + parts[i] + "' is not a whole number";
            return false;
        }
        // Numbers that long long holds but int32_t does not, such as 3000000000, are caught here,
        // before the cast below could change them.
        if (errno == ERANGE || v < INT32_MIN || v > INT32_MAX) {
            error = quoted + names[i] + " " + parts[i] + " does not fit in 32 signed bits (" +
                    std::to_string(INT32_MIN) + " .. " + std::to_string(INT32_MAX) + ")";
            return false;
        }
        values[i] = static_cast<int32_t>(v);
    }
    width = values[0];
    height = values[1];
    return true;
}

// Takes decimal or 0x-prefixed hex, so '26' and '0x1A' give the same flags. The range is tested on
// the long long before it is narrowed; otherwise 256 would wrap to 0. On failure flags keeps its
// value.
bool parse_crc_flags(const std::string& text, uint8_t& flags, std::string& error)
{
    long long v = 0;
    if (!parse_integer(text, true, v) || v < 0 || v > 255) {
        error = "--crc-flags '" + text + "': expected a number from 0 to 255 (0x00 .. 0xFF), e.g. 0x1E";
        return false;
    }
    flags = static_cast<uint8_t>(v);
    return true;
}

// Works in three steps: CLI11 parses the arguments, the options that were given are copied from
// locals into Options, and combinations are checked. The first check to fail decides the message.
// A set exit_status tells the caller to stop and show the message; an unset one means that options
// can be acted on.
ParsedCommandLine parse_command_line(int argc, const char* const* argv)
{
    ParsedCommandLine parsed;
    Options& o = parsed.options;

    CLI::App app("Runs the zandrel EEPROM plug-in on module EEPROM images as the camera host does, and reports what "
                 "it decided and computed.",
                 "zandrel-inspect");
    app.footer(kHelpFooter);
    app.get_formatter()->column_width(28);

    // CLI11 keeps references to these and fills them in app.parse, so they must live until then.
    // They are plain strings where Options has optionals: a value is copied over only when its
    // option was given, which keeps "not given" apart from an empty value.
    std::string crc_text, mode_text, sample_text;
    std::string plugin, actuator, lsc_record, json, png_dir, svg_dir, html_dir;
    app.add_option("images", o.images, "EEPROM images or folders of them ('-': standard input)")
        ->type_name("IMAGE...");
    app.add_option("--plugin", plugin, "plug-in library to load (default: the one built with the tool)")
        ->type_name("PATH");
    app.add_option("--crc-flags", crc_text, "crc_flags the host found (default 0x1E: all four sections correct)")
        ->type_name("N");
    app.add_option("--actuator", actuator, "actuator name the host is configured with (default: none)")
        ->type_name("NAME");
    app.add_option("--mode", mode_text, "sensor output size (default 4208x3120)")->type_name("WxH");
    app.add_option("--lsc-record", lsc_record,
                   "host lens-shading tuning record, raw, >= 62936 bytes (default: built from the lens model)")
        ->type_name("FILE");
    app.add_flag("--all-slots", o.start.call_all, "call slots 3, 4 and 5 even for items not offered");
    app.add_option("--json", json, "write every figure and the full tables as JSON ('-': standard output)")
        ->type_name("FILE");
    app.add_option("--png", png_dir, "write heatmaps of the meshes, ratios and a corrected table")->type_name("DIR");
    app.add_option("--svg", svg_dir, "write the same pictures as SVG, labels as text")->type_name("DIR");
    app.add_option("--html", html_dir,
                   "write the lot report: index.html with a sortable table, the lot's plots, a page per unit")
        ->type_name("DIR");
    // The check follows LSC_ROLLOFF_TABLE_COUNT, but the 0..11 shown in the help is plain text and
    // has to be changed along with it.
    app.add_option("--png-table", o.png_table, "rolloff table shown in the heatmaps, PNG or SVG (default 0)")
        ->type_name("0..11")
        ->check(CLI::Range(0, LSC_ROLLOFF_TABLE_COUNT - 1));
    // Starts with the default because it is compared below whether or not --scale was given.
    std::string scale_text = "unit";
    app.add_option("--scale", scale_text,
                   "colour range of the heatmaps: each unit's own, or the lot's so colours compare (default unit)")
        ->type_name("unit|lot")
        ->check(CLI::IsMember({"unit", "lot"}));
    app.add_option("--sample", sample_text, "write a synthetic image of that maker instead (with -o)")
        ->type_name("qorin|velta")
        ->check(CLI::IsMember({"qorin", "velta"}));
    app.add_option("-o,--output", o.output, "file the --sample image goes to")->type_name("FILE");
    app.add_option("--seed", o.seed, "unit of the --sample model (default 1, as in samples/)")->type_name("N");

    std::string files_from, limits_file, csv, jsonl, detail_dir, outliers, report_text;
    // Zero is only a start value: --jobs accepts 1 to 1024, and without it usable_cpus() supplies
    // the number.
    unsigned jobs = 0;
    app.add_option("--files-from", files_from, "read image paths from FILE, one a line ('-': standard input)")
        ->type_name("FILE");
    app.add_flag("--hidden", o.hidden, "walk files and folders whose name begins with '.' too");
    // CLI11 lets an option bound to a vector take several values in a row. That is turned off
    // here, or "-g '*.bin' lot/" would take lot/ as a second pattern instead of an input; each
    // further pattern needs its own -g.
    app.add_option("-g,--glob", o.globs,
                   "in folders, take only files matching GLOB, or with '!GLOB' leave out files and folders "
                   "matching it; repeatable, the last that matches decides")
        ->type_name("GLOB")
        ->allow_extra_args(false);
    app.add_option("--limits", limits_file,
                   "limits laid over the built-in limits/default.toml, figure by figure (TOML)")
        ->type_name("FILE");
    app.add_flag("--no-default-limits", o.no_default_limits,
                 "start from no limits: only those of --limits apply");
    app.add_option("--csv", csv, "write one CSV row per unit ('-': standard output)")->type_name("FILE");
    app.add_option("--jsonl", jsonl, "write one JSON object per unit and line ('-': standard output)")
        ->type_name("FILE");
    app.add_option("--detail", detail_dir, "write every unit's full tables, one JSON file per unit")
        ->type_name("DIR");
    app.add_option("--outliers", outliers,
                   "write the lot outliers, farthest out first, one CSV row per figure ('-': standard output)")
        ->type_name("FILE");
    app.add_option("--report", report_text, "standard output: every report (default), the summary and the bad units, or nothing")
        ->type_name("full|summary|none")
        ->check(CLI::IsMember({"full", "summary", "none"}));
    std::string manifest, capability, drift, yield, reference, comparison, derive_limits;
    app.add_option("--manifest", manifest, "CSV with a column 'file' and free columns (serial, station, ...), joined on the file name")
        ->type_name("FILE");
    // Any text is accepted at this point, as it may be a column name; the check that there is a
    // manifest to hold the column follows after parsing.
    app.add_option("--order", o.order, "production order: input (default), mtime, or a manifest column")
        ->type_name("input|mtime|COLUMN");
    app.add_option("--capability", capability, "write n, mean, sd, robust sd, Cpk per maker and limited figure, CSV")
        ->type_name("FILE");
    app.add_option("--drift", drift, "write the changes of level and spread found in production order, CSV")
        ->type_name("FILE");
    app.add_option("--yield", yield, "write the yield by maker and manifest column, CSV")->type_name("FILE");
    app.add_option("--reference", reference, "compare the lot with a qualified lot's JSON Lines")->type_name("LOT.jsonl");
    app.add_option("--comparison", comparison, "write the comparison with --reference and between groups, CSV")
        ->type_name("FILE");
    app.add_option("--derive-limits", derive_limits, "write limits from this lot: median +- k robust sigma, TOML")
        ->type_name("OUT.toml");
    app.add_option("--derive-k", o.derive_k, "k of --derive-limits (default 6)")->type_name("K")->check(CLI::PositiveNumber);
    app.add_option("-j,--jobs", jobs, "units inspected and pictures drawn at once (default: the CPUs it may use)")
        ->type_name("N")
        ->check(CLI::Range(1u, 1024u));
    app.add_flag("-q,--quiet", o.quiet,
                 "print nothing but errors: no reports, no progress line, no list of the files written");
    app.add_flag("--version", o.version, "print the tool's version and the plug-in it loads, and exit");

    // CallForHelp derives from ParseError, so its handler has to come first; in the other order
    // --help would end as a usage error.
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        parsed.exit_status = kExitOk;
        parsed.message = app.help();
        return parsed;
    } catch (const CLI::ParseError& e) {
        parsed.exit_status = kExitUsage;
        parsed.message = e.what();
        return parsed;
    }

    // Asks whether the option stood on the command line, not what it holds, so '--png-table 0'
    // counts as given although 0 is the default. app.count throws for a name that was not declared
    // above, so names passed here must match a declaration.
    auto given = [&app](const char* name) { return app.count(name) > 0; };
    // Returns a copy of parsed with the usage status set, so a failed check is a single return
    // statement. Options filled so far stay in that copy, but main reads just the status and the
    // message.
    auto fail = [&parsed](std::string message) {
        parsed.exit_status = kExitUsage;
        parsed.message = std::move(message);
        return parsed;
    };
    std::string error;
    // The parser runs only when the option was given; otherwise the value Options started with
    // stands. The same goes for --mode below.
    if (given("--crc-flags") && !parse_crc_flags(crc_text, o.start.crc_flags, error))
        return fail(error);
    if (given("--mode") && !parse_mode(mode_text, o.start.width, o.start.height, error))
        return fail(error);
    if (given("--plugin"))
        o.plugin = plugin;
    if (given("--actuator"))
        o.start.actuator = actuator;
    if (given("--lsc-record"))
        o.lsc_record = lsc_record;
    if (given("--json"))
        o.json = json;
    if (given("--png"))
        o.png_dir = png_dir;
    if (given("--svg"))
        o.svg_dir = svg_dir;
    if (given("--html"))
        o.html_dir = html_dir;
    o.scale_lot = scale_text == "lot";
    if (given("--files-from"))
        o.files_from = files_from;
    if (given("--limits"))
        o.limits_file = limits_file;
    if (given("--csv"))
        o.csv = csv;
    if (given("--jsonl"))
        o.jsonl = jsonl;
    if (given("--detail"))
        o.detail_dir = detail_dir;
    if (given("--outliers"))
        o.outliers = outliers;
    // The tuples hold pointers, so the copies made by the loop still write into o through field.
    // An optional text option added to this group needs only one more row.
    for (auto [name, value, field] : {std::make_tuple("--manifest", &manifest, &o.manifest),
                                      std::make_tuple("--capability", &capability, &o.capability),
                                      std::make_tuple("--drift", &drift, &o.drift),
                                      std::make_tuple("--yield", &yield, &o.yield),
                                      std::make_tuple("--reference", &reference, &o.reference),
                                      std::make_tuple("--comparison", &comparison, &o.comparison),
                                      std::make_tuple("--derive-limits", &derive_limits, &o.derive_limits)})
        if (given(name))
            *field = *value;
    // A word other than input and mtime is taken as a column, so '--order serial' needs a
    // manifest. Whether the column exists is not checked here, as the manifest is not read during
    // parsing.
    if (o.order != "input" && o.order != "mtime" && !o.manifest)
        return fail("--order " + o.order + " names a manifest column: give --manifest FILE");
    if (o.comparison && !o.reference && !o.manifest)
        return fail("--comparison needs --reference LOT.jsonl or --manifest FILE to compare with");
    if (given("--report"))
        o.report = report_text == "none" ? ReportMode::None : report_text == "summary" ? ReportMode::Summary : ReportMode::Full;
    o.jobs = given("--jobs") ? jobs : usable_cpus();
    // The outputs that are files (or standard output).
    const std::pair<const char*, const std::optional<std::string>*> file_outputs[] = {
        {"--json", &o.json},         {"--csv", &o.csv},   {"--jsonl", &o.jsonl},
        {"--outliers", &o.outliers}, {"--capability", &o.capability}, {"--drift", &o.drift},
        {"--yield", &o.yield},       {"--comparison", &o.comparison}, {"--derive-limits", &o.derive_limits}};
    // Name of the first output that asked for '-'; a second one is refused, as two formats would
    // mix in one stream. The order is that of the table, so '--csv - --json -' is reported as
    // --json and --csv.
    const char* to_stdout = nullptr;
    for (const auto& [name, out] : file_outputs) {
        if (!*out || **out != "-")
            continue;
        if (to_stdout != nullptr)
            return fail(std::string("only one output can go to standard output ('-'): ") + to_stdout + " and " +
                        name + " both ask for it");
        to_stdout = name;
    }
    // Two outputs in one file: the second would replace the first.
    std::vector<std::pair<const char*, std::string>> files;
    // Compares each named file with those before it, so every pair is tested once. '-' is left
    // out, having been settled above. With '--csv lot.csv --jsonl ./lot.csv' the match is found
    // when --jsonl is reached, and the message names both options.
    for (const auto& [name, out] : file_outputs) {
        if (!*out || **out == "-")
            continue;
        for (const auto& [other, path] : files)
            if (same_file(path, **out))
                return fail(std::string(other) + " and " + name + " both write " + shown_path(**out) +
                            ": give each output its own file");
        files.emplace_back(name, **out);
    }
    // Standard output carries one thing: a report asked for by name would
    // be dropped without a word.
    if (to_stdout != nullptr && given("--report") && o.report != ReportMode::None)
        return fail("--report " + report_text + " and " + to_stdout +
                    " - both write to standard output: write one of them to a file");
    // The test has to come before the assignment, which would otherwise hide the conflict.
    // '--quiet --report none' agrees with itself and passes, and --quiet alone turns the default
    // report off.
    if (o.quiet) {
        if (given("--report") && o.report != ReportMode::None)
            return fail("--quiet prints no report: drop --report " + report_text + " or --quiet");
        o.report = ReportMode::None;
    }
    // Printing the version needs no input, so it leaves before the checks that demand an image.
    // The conflicts tested above still stop it.
    if (o.version)
        return parsed;
    // These two alter the pictures alone, so without a picture output they would have no effect.
    // They are not in kInspectionOptions, yet --sample cannot be combined with them: either this
    // check fails, or the --png, --svg or --html it asks for is refused below.
    if ((given("--png-table") || given("--scale")) && !o.png_dir && !o.svg_dir && !o.html_dir)
        return fail(std::string(given("--png-table") ? "--png-table" : "--scale") +
                    " chooses what the pictures show: it goes with --png, --svg or --html");

    if (given("--sample")) {
        // IsMember has limited the text to two words, so whatever is not qorin is velta; a third
        // maker needs a branch here as well as a place in that list.
        o.sample = sample_text == "qorin" ? Maker::Qorin : Maker::Velta;
        if (!given("--output"))
            return fail("--sample needs -o FILE, the file the image goes to");
        if (!o.images.empty())
            return fail("--sample writes an image and reads none: drop " + o.images.front());
        // Names the first option in the table that was given. One that is not in the table gets
        // past this loop, so a new option that only inspection uses has to be added there. --quiet
        // is not listed because write_sample honours it.
        for (const char* option : kInspectionOptions)
            if (given(option))
                return fail(std::string(option) + " goes with inspecting images, not with --sample");
    } else {
        // The reverse of the checks above. Either name of an option finds it, so a command line
        // with '-o' is caught through '--output'.
        if (given("--output") || given("--seed"))
            return fail("-o and --seed go with --sample");
        // Either source of inputs will do. What a folder or the list file holds is not looked at
        // here, so an empty one passes this check.
        if (o.images.empty() && !o.files_from)
            return fail("no EEPROM image given");
    }
    // exit_status is still unset here, which main takes as the sign to go on to the sample or the
    // inspection.
    return parsed;
}

} // namespace zandrel_inspect
