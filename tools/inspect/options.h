// SPDX-License-Identifier: Apache-2.0
// The command line of zandrel-inspect.
#ifndef ZANDREL_INSPECT_OPTIONS_H
#define ZANDREL_INSPECT_OPTIONS_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "camera_start.h"
#include "lsc_model.h"

namespace zandrel_inspect {

// The makers of the synthetic samples, and their images, come from the
// host model's lens model.
using zandrel_host::make_sample_image;
using zandrel_host::Maker;

// Exit statuses: 0 every unit passed, 1 an input could not be read or
// parsed (or an output not written), 2 the run is configured wrong (the
// command line or the limits file: nothing was judged), 3 a unit failed its
// limits (and every input was read).
constexpr int kExitOk = 0;
constexpr int kExitBadFile = 1;
constexpr int kExitUsage = 2;
constexpr int kExitFailed = 3;

// What goes to standard output: every unit's report and the summary; the
// summary and the units that failed or could not be read, one line each;
// nothing.
enum class ReportMode { Full, Summary, None };

// Every section CRC found correct: vendor, golden data, white balance, lens
// shading (0x02 | 0x04 | 0x08 | 0x10).
constexpr uint8_t kDefaultCrcFlags = 0x1E;

// The host's set-up for every start of a run: --crc-flags, --actuator (none:
// the host answers null), --mode and --all-slots.
inline zandrel_host::StartSettings default_start_settings()
{
    zandrel_host::StartSettings s;
    s.crc_flags = kDefaultCrcFlags;
    s.width = 4208;
    s.height = 3120;
    return s;
}

struct Options {
    std::vector<std::string> images;
    std::optional<std::string> plugin;
    zandrel_host::StartSettings start = default_start_settings();
    std::optional<std::string> lsc_record;
    std::optional<std::string> json; // "-" for standard output
    std::optional<std::string> png_dir;
    std::optional<std::string> svg_dir; // the same pictures as SVG
    std::optional<std::string> html_dir; // the lot report
    int png_table = 0;
    // --scale lot: every unit's heatmap of one kind on the lot's colour range.
    bool scale_lot = false;
    // The lot.
    std::optional<std::string> files_from; // "-" for standard input
    bool hidden = false;                    // walk files and folders whose name begins with '.'
    std::vector<std::string> globs;         // -g: include, or with '!' exclude, in folder walks
    std::optional<std::string> limits_file; // laid over the built-in limits
    bool no_default_limits = false;         // start from no limits at all
    std::optional<std::string> csv;         // "-" for standard output
    std::optional<std::string> jsonl;       // "-" for standard output
    std::optional<std::string> detail_dir;
    std::optional<std::string> outliers; // the lot outliers as CSV; "-" for standard output
    ReportMode report = ReportMode::Full;
    // -q: nothing on standard output or error but the errors (no reports,
    // no progress line, no list of the files written).
    bool quiet = false;
    // The process view of the lot.
    std::optional<std::string> manifest;       // CSV joined on the file name
    std::string order = "input";               // "input", "mtime" or a manifest column
    std::optional<std::string> capability;     // CSV
    std::optional<std::string> drift;          // CSV
    std::optional<std::string> yield;          // CSV
    std::optional<std::string> reference;      // JSON Lines of a qualified lot
    std::optional<std::string> comparison;     // CSV: against the reference and between groups
    std::optional<std::string> derive_limits;  // TOML written
    double derive_k = 6;
    unsigned jobs = 1; // -j; the parser's default is every core
    bool version = false;
    // --sample MAKER -o FILE [--seed N]
    std::optional<Maker> sample;
    std::string output;
    uint32_t seed = 1;
};

struct ParsedCommandLine {
    // When set, the program prints `message` (help text to standard output,
    // anything else as one line to standard error) and exits with it.
    std::optional<int> exit_status;
    std::string message;
    Options options;
};

ParsedCommandLine parse_command_line(int argc, const char* const* argv);

// "WxH" (also "WXH"), each a decimal integer with an optional sign that
// fits in 32 signed bits. On failure returns false with a one-line reason.
bool parse_mode(const std::string& text, int32_t& width, int32_t& height, std::string& error);

// 0 .. 255, decimal or with a 0x prefix. On failure returns false with a
// one-line reason.
bool parse_crc_flags(const std::string& text, uint8_t& flags, std::string& error);

} // namespace zandrel_inspect

#endif
