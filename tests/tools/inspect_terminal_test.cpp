// SPDX-License-Identifier: Apache-2.0
// zandrel-inspect as a terminal shows it, and its exit status for a run
// configured wrong: the progress line never has another line glued after
// it, -q leaves nothing but errors, and options that would be dropped or
// contradict each other end the run with status 2 before any unit.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "common/le_bytes.h"
#include "lsc_model.h"
#include "tool_runner.h"
#include "zandrel_eeprom.h"

namespace {

using zandrel_host::make_sample_image;
using zandrel_host::Maker;

// The lines as they stand on the screen: a carriage return goes back to
// the start of the line, and what follows writes over what was there.
std::vector<std::string> screen_lines(const std::string& seen)
{
    std::vector<std::string> lines;
    std::string line;
    size_t column = 0;
    auto end_line = [&] {
        line.erase(line.find_last_not_of(' ') + 1);
        lines.push_back(line);
        line.clear();
        column = 0;
    };
    for (char c : seen) {
        if (c == '\r') {
            column = 0;
        } else if (c == '\n') {
            end_line();
        } else {
            if (column < line.size())
                line[column] = c;
            else
                line += c;
            ++column;
        }
    }
    if (!line.empty())
        end_line();
    return lines;
}

bool is_progress(const std::string& line)
{
    return line.find(" units/s") != std::string::npos;
}

std::vector<uint8_t> erased_lens_shading(std::vector<uint8_t> image)
{
    std::fill(image.begin() + EEPROM_LSC_PLANE0_OFFSET,
              image.begin() + EEPROM_LSC_PLANE0_OFFSET + 4 * EEPROM_LSC_PLANE_BYTES, 0xFF);
    return image;
}

struct TerminalCase {
    const char* name;
    std::vector<std::string> args; // "@" the test's folder, "#" the samples
    int status;
    // Lines the screen must show whole, each at the start of its line.
    std::vector<std::string> lines;
    bool progress_allowed; // -q: the terminal shows nothing but errors
    size_t max_lines;      // 0: any number
};

const TerminalCase kTerminal[] = {
    {"bad unit's line after the first unit's progress", {"--report", "summary", "#/qorin.bin", "@/erased.bin", "#/velta.bin"},
     3, {"@/erased.bin: fail: unit_falloff_ch0 1.0000 below 1.3", "== Lot summary: 3 units: 2 pass, 1 fail, 0 error =="},
     true, 0},
    {"every report after the progress", {"--report", "full", "#/qorin.bin", "@/erased.bin", "#/velta.bin"}, 3,
     {"== #/qorin.bin ==", "== @/erased.bin ==", "== #/velta.bin =="}, true, 0},
    {"an error unit's line", {"--report", "summary", "#/qorin.bin", "@/none.bin", "#/velta.bin"}, 1,
     {"zandrel-inspect: @/none.bin: cannot open: No such file or directory"}, true, 0},
    {"quiet: nothing at all", {"-q", "#/qorin.bin", "@/erased.bin", "#/velta.bin"}, 3, {}, false, 0},
    {"quiet: the error alone", {"--quiet", "#/qorin.bin", "@/none.bin", "#/velta.bin"}, 1,
     {"zandrel-inspect: @/none.bin: cannot open: No such file or directory"}, false, 1},
};

TEST(InspectTerminal, EveryLineStartsItsOwnLineBesideTheProgress)
{
    for (const TerminalCase& c : kTerminal) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        write_bytes(dir.file("erased.bin"), erased_lens_shading(make_sample_image(Maker::Qorin, 2)));
        const TerminalRun run = run_on_terminal(expand(c.args, dir), true);
        EXPECT_EQ(run.status, c.status) << run.seen;
        const std::vector<std::string> screen = screen_lines(run.seen);
        for (const std::string& expected : c.lines) {
            const std::string line = expand(expected, dir);
            EXPECT_TRUE(std::any_of(screen.begin(), screen.end(),
                                    [&line](const std::string& s) { return s.rfind(line, 0) == 0; }))
                << line << "\nnot at the start of a line of:\n"
                << run.seen;
        }
        for (const std::string& s : screen) {
            // A progress line is nothing else, and is gone once another
            // line has come.
            if (is_progress(s)) {
                EXPECT_EQ(s.find(".bin"), std::string::npos) << s;
            }
            EXPECT_TRUE(c.progress_allowed || !is_progress(s)) << s;
        }
        if (c.max_lines != 0) {
            EXPECT_LE(screen.size(), c.max_lines) << run.seen;
        }
        if (!c.progress_allowed && c.lines.empty()) {
            EXPECT_EQ(run.seen, "");
        }
    }
}

// -q leaves standard output to the outputs asked for there and standard
// error to the errors: no report, no summary, no list of the files written.
TEST(InspectTerminal, QuietPrintsOnlyErrorsAndTheOutputsAskedFor)
{
    static const struct {
        const char* name;
        std::vector<std::string> args;
        int status;
        bool out_is_csv; // else standard output stays empty
        const char* err; // the whole of standard error
    } kQuiet[] = {
        {"files written, no list", {"-q", "--csv", "@/lot.csv", "--html", "@/html", "#/qorin.bin", "#/velta.bin"}, 0,
         false, ""},
        {"CSV on standard output alone", {"-q", "--csv", "-", "#/qorin.bin", "#/velta.bin"}, 0, true, ""},
        {"an unreadable unit", {"-q", "#/qorin.bin", "@/none.bin"}, 1, false,
         "zandrel-inspect: @/none.bin: cannot open: No such file or directory\n"},
        {"a sample image, no note", {"-q", "--sample", "velta", "-o", "@/velta.bin"}, 0, false, ""},
        {"a stray file passed over, no note", {"-q", "@/lot"}, 0, false, ""},
    };
    for (const auto& c : kQuiet) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        mkdir(dir.file("lot").c_str(), 0755);
        write_bytes(dir.file("lot/qorin.bin"), make_sample_image(Maker::Qorin, 1));
        write_text(dir.file("lot/README.txt"), "Lot 7, line 3: units as they came off the tester.\n");
        const ToolRun run = run_tool(expand(c.args, dir));
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_EQ(run.err, expand(c.err, dir));
        if (c.out_is_csv) {
            EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 3) << run.out;
        } else {
            EXPECT_EQ(run.out, "");
        }
    }
}

struct ConfigCase {
    const char* name;
    std::vector<std::string> args; // "@" the test's folder, "#" the samples
    const char* says;              // the start of the one line on standard error
};

const ConfigCase kConfigErrors[] = {
    {"summary beside CSV on standard output", {"--report", "summary", "--csv", "-", "#/qorin.bin"},
     "--report summary and --csv - both write to standard output"},
    {"reports beside JSON Lines on standard output", {"--report", "full", "--jsonl", "-", "#/qorin.bin"},
     "--report full and --jsonl - both write to standard output"},
    {"summary beside outliers on standard output", {"--outliers", "-", "--report", "summary", "#/qorin.bin"},
     "--report summary and --outliers - both write to standard output"},
    {"two outputs on standard output", {"--csv", "-", "--outliers", "-", "#/qorin.bin"},
     "only one output can go to standard output ('-'): --csv and --outliers both ask for it"},
    {"two outputs in one file, spelt two ways", {"--csv", "@/lot.csv", "--outliers", "@/./lot.csv", "#/qorin.bin"},
     "--csv and --outliers both write @/./lot.csv: give each output its own file"},
    {"quiet with a report", {"-q", "--report", "summary", "#/qorin.bin"}, "--quiet prints no report"},
    {"rolloff table without pictures", {"--png-table", "3", "#/qorin.bin"},
     "--png-table chooses what the pictures show: it goes with --png, --svg or --html"},
    {"lot scale without pictures", {"--scale", "lot", "--csv", "@/lot.csv", "#/qorin.bin"},
     "--scale chooses what the pictures show"},
    {"lot options with a sample", {"--sample", "qorin", "-o", "@/q.bin", "--report", "none"},
     "--report goes with inspecting images, not with --sample"},
    {"limits with a sample", {"--sample", "qorin", "-o", "@/q.bin", "--limits", "#/qorin.bin"},
     "--limits goes with inspecting images, not with --sample"},
    {"unknown option", {"--quite", "#/qorin.bin"}, "The following argument was not expected: --quite"},
};

TEST(InspectTerminal, ConfigurationErrorsExitTwoBeforeAnyUnit)
{
    for (const ConfigCase& c : kConfigErrors) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const ToolRun run = run_tool(expand(c.args, dir));
        EXPECT_EQ(run.status, 2) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err.rfind("zandrel-inspect: " + expand(c.says, dir), 0), 0u) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_EQ(dir.contents(), std::vector<std::string>{});
    }
}

} // namespace
