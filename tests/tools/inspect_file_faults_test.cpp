// SPDX-License-Identifier: Apache-2.0
// zandrel-inspect's file handling attacked as a careful user's mistakes and a
// hostile environment would: every row runs the real tool and shows that it
// keeps its promise (one error line, a non-zero status, no partial output,
// nothing replaced that is not a regular file, no temporary file left).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ostream>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "tool_runner.h"
#include "zandrel_rolloff.h"

namespace {

using nlohmann::json;

// How a row runs the tool.
enum class How {
    Once,
    StdoutOnFullDevice, // the tool's standard output is the machine's full device; no output path names it
    StdinFromSample,    // standard input is samples/qorin.bin
    SignalDuringPictures,
    TwoAtOnce, // two processes at the same moment, a few rounds
    SignalDuringDetail,        // the signal once the first detail file is in the folder "d"
    SecondRunWhileFirstWrites, // a second run into the folder "h" of a first one that is still writing
    InTheFolder,               // the test's folder is the working folder: relative names
    Umask027,                  // the tool runs with umask 027, and its umask is watched while it runs
    FileSizeLimit,             // files may not grow past 64 KiB (ulimit -f)
    FewDescriptors,            // at most 48 open files (ulimit -n)
    LittleMemory,              // 400 MB of address space (ulimit -v)
};

struct FaultCase {
    const char* name;
    const char* fault; // the fault in the reports this table answers: "4" of the first, "17.6" of issue 17
    // Sets the folder up; returns why the row cannot run here, or "".
    std::string (*arrange)(const TempDir& dir);
    // "@" stands for the test's folder, "#" for the samples; for TwoAtOnce
    // "$" is the process, 1 or 2.
    std::vector<std::string> args;
    How how;
    int signal;     // SignalDuringPictures: the signal sent, and the one the tool must die of
    int status;     // the exit status when it exits
    const char* says; // text of the one error line, "" for a run without error
    // What else must hold afterwards.
    void (*check)(const TempDir& dir, const ToolRun& run);
};

std::string nothing_to_arrange(const TempDir&)
{
    return "";
}

std::string make_device(const TempDir& dir, const char* name, unsigned minor)
{
    // The memory devices' major number is 1: 3 discards, 7 is always full.
    if (mknod(dir.file(name).c_str(), S_IFCHR | 0666, makedev(1, minor)) != 0)
        return std::string("cannot create a device node here (mknod: ") + std::strerror(errno) + ")";
    return "";
}

bool is_character_device(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

void nothing_more(const TempDir&, const ToolRun&) {}

void copy_sample(const TempDir& dir, const char* name)
{
    write_bytes(dir.file(name), read_bytes(sample_path("qorin.bin")));
}

const std::vector<std::string> kTwelveImages(12, "#/qorin.bin");
const std::vector<std::string> kManyImages(300, "#/qorin.bin");
// Their tables (64 kB a unit) held for --scale lot are more than 400 MB.
const std::vector<std::string> kImagesBeyondMemory(8000, "#/qorin.bin");

// Every file below the folder has these permission bits, every folder the
// same with the search bits.
void expect_modes(const TempDir& dir, mode_t file_mode)
{
    for (const std::string& name : dir.contents()) {
        struct stat st;
        ASSERT_EQ(lstat(dir.file(name).c_str(), &st), 0) << name;
        const mode_t expected = S_ISDIR(st.st_mode) ? (file_mode | ((file_mode & 0444) >> 2)) : file_mode;
        EXPECT_EQ(st.st_mode & 0777, expected) << name;
    }
}

std::string text_of(const std::string& path)
{
    const std::vector<uint8_t> bytes = read_bytes(path);
    return std::string(bytes.begin(), bytes.end());
}

bool has_file(const TempDir& dir, const std::string& name)
{
    const std::vector<std::string> all = dir.contents();
    return std::find(all.begin(), all.end(), name) != all.end();
}

// A sanitizer's shadow memory is reserved at start and does not fit a
// limit of the address space: the row runs only in the plain builds.
std::string memory_limit_applies(const TempDir&)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return "built with a sanitizer: its shadow memory does not fit an address-space limit";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    return "built with a sanitizer: its shadow memory does not fit an address-space limit";
#endif
#endif
    return "";
}

// Three dumps, a list that names the first, and a hard link to it.
std::string arrange_inputs(const TempDir& dir)
{
    for (const char* name : {"u1.bin", "u2.bin", "u3.bin"})
        copy_sample(dir, name);
    write_text(dir.file("list"), dir.file("u1.bin") + "\n");
    return link(dir.file("u1.bin").c_str(), dir.file("same.bin").c_str()) == 0 ? "" : "no hard links here";
}

void inputs_kept(const TempDir& dir, const ToolRun&)
{
    for (const char* name : {"u1.bin", "u2.bin", "u3.bin", "same.bin"})
        EXPECT_EQ(read_bytes(dir.file(name)), read_bytes(sample_path("qorin.bin"))) << name;
}

// "caf\xE9.bin" and the other hostile names of the rows.
const std::string kLatin1Name = "caf\xE9.bin";
const std::string kEscapeName = "\x1B]0;owned\x07\x1B[2J.bin";
const std::string kLongName = std::string(245, 'n') + ".bin";


// The folder of a report's first unit pages, which a row mounts.
const char kMountedPages[] = "h/units/000";

// Two units' pictures, report and detail files, in folders below `under`.
std::vector<std::string> two_units_into(const TempDir& dir, const std::string& under)
{
    return {"--report", "none", "--png", dir.file(under + "p"), "--html", dir.file(under + "h"), "--detail",
            dir.file(under + "d"), sample_path("qorin.bin"), sample_path("velta.bin")};
}

std::vector<std::string> with(std::vector<std::string> front, const std::vector<std::string>& back)
{
    front.insert(front.end(), back.begin(), back.end());
    return front;
}

const FaultCase kFaults[] = {
    {"JSON onto a device node is written through, not replaced", "1",
     [](const TempDir& dir) { return make_device(dir, "full", 7); },
     {"--json", "@/full", "#/qorin.bin"}, How::Once, 0, 1, "@/full: cannot write: No space left on device",
     [](const TempDir& dir, const ToolRun&) { EXPECT_TRUE(is_character_device(dir.file("full"))); }},
    {"sample image onto a device node that takes it", "1",
     [](const TempDir& dir) { return make_device(dir, "null", 3); },
     {"--sample", "qorin", "-o", "@/null"}, How::Once, 0, 0, "",
     [](const TempDir& dir, const ToolRun& run) {
         EXPECT_TRUE(is_character_device(dir.file("null")));
         EXPECT_NE(run.out.find("wrote " + dir.file("null")), std::string::npos) << run.out;
     }},
    {"text report on a full standard output", "2", nothing_to_arrange, {"#/qorin.bin"}, How::StdoutOnFullDevice, 0, 1,
     "standard output: cannot write: No space left on device", nothing_more},
    {"JSON on a full standard output", "2", nothing_to_arrange, {"--json", "-", "#/qorin.bin"}, How::StdoutOnFullDevice,
     0, 1, "standard output: cannot write: No space left on device", nothing_more},
    {"SIGINT during a picture run", "3", nothing_to_arrange,
     with({"--png", "@/out/p", "--json", "@/out/units.json"}, kTwelveImages), How::SignalDuringPictures, SIGINT, 0, "",
     [](const TempDir& dir, const ToolRun&) { EXPECT_EQ(dir.contents(), std::vector<std::string>{}); }},
    {"SIGTERM during a picture run", "3", nothing_to_arrange,
     with({"--png", "@/out/p", "--json", "@/out/units.json"}, kTwelveImages), How::SignalDuringPictures, SIGTERM, 0,
     "", [](const TempDir& dir, const ToolRun&) { EXPECT_EQ(dir.contents(), std::vector<std::string>{}); }},
    {"SIGHUP during a picture run into an existing folder", "3",
     [](const TempDir& dir) {
         mkdir(dir.file("p").c_str(), 0755);
         return std::string();
     },
     with({"--png", "@/p"}, kTwelveImages), How::SignalDuringPictures, SIGHUP, 0, "",
     [](const TempDir& dir, const ToolRun&) { EXPECT_EQ(dir.contents(), std::vector<std::string>{"p"}); }},
    {"a picture's name taken by a folder: nothing is renamed", "4",
     [](const TempDir& dir) {
         mkdir(dir.file("out").c_str(), 0755);
         mkdir(dir.file("out/p").c_str(), 0755);
         mkdir(dir.file("out/p/qorin.bin-ratio.png").c_str(), 0755);
         return std::string();
     },
     {"--json", "@/out/u.json", "--png", "@/out/p", "#/qorin.bin"}, How::Once, 0, 1,
     "@/out/p/qorin.bin-ratio.png: cannot write: it is a folder",
     [](const TempDir& dir, const ToolRun&) {
         std::vector<std::string> all = dir.contents();
         std::sort(all.begin(), all.end());
         EXPECT_EQ(all, (std::vector<std::string>{"out", "out/p", "out/p/qorin.bin-ratio.png"}));
     }},
    {"a hex dump with one stray byte is refused, never read as raw", "6",
     [](const TempDir& dir) {
         // hex_dump() writes 16 bytes a line: 8192 bytes make 512 lines, so
         // the NUL after them is line 513, column 1, byte 512 * 56.
         write_text(dir.file("n.hex"), hex_dump(read_bytes(sample_path("qorin.bin"))) + std::string(1, '\0'));
         return std::string();
     },
     {"--actuator", "ak7345", "--json", "@/u.json", "@/n.hex"}, How::Once, 0, 1,
     "@/n.hex: hex text line 513, column 1: byte 0x00 is not text, in a file that is otherwise a text dump",
     [](const TempDir& dir, const ToolRun&) {
         // The unit is an error in the outputs, with no figures from the text's bytes.
         const json doc = json::parse(read_bytes(dir.file("u.json")));
         ASSERT_EQ(doc["units"].size(), 1u);
         EXPECT_EQ(doc["units"][0]["verdict"], "error");
     }},
    {"inputs that share a stem get pictures of their own", "5",
     [](const TempDir& dir) {
         copy_sample(dir, "a.bin");
         write_text(dir.file("a.hex"), hex_dump(read_bytes(sample_path("velta.bin"))));
         copy_sample(dir, "a-2.bin");
         return std::string();
     },
     {"--json", "@/out/u.json", "--png", "@/out/p", "@/a.bin", "@/a.hex", "@/a-2.bin"}, How::Once, 0, 0, "",
     [](const TempDir& dir, const ToolRun&) {
         const json doc = json::parse(read_bytes(dir.file("out/u.json")));
         std::set<std::string> named;
         for (const json& unit : doc["units"])
             for (const json& picture : unit["pictures"]) {
                 const std::string file = picture["file"].get<std::string>();
                 EXPECT_TRUE(decode_png(file).ok) << file;
                 named.insert(file);
             }
         // Five pictures a unit; three units make a lot, whose pictures come on top.
         EXPECT_EQ(named.size(), 15u);
         EXPECT_EQ(doc["units"][1]["pictures"][0]["file"].get<std::string>(), dir.file("out/p/a.hex-unit-mesh.png"));
         std::vector<std::string> all = dir.contents();
         EXPECT_EQ(std::count_if(all.begin(), all.end(),
                                 [](const std::string& f) { return f.compare(0, 6, "out/p/") == 0; }),
                   15 + static_cast<long>(doc["lot_pictures"].size()));
         EXPECT_EQ(doc["lot_pictures"].size(), 28u + 2u); // a histogram per limited figure, scatter, spread
     }},
    {"JSON at a picture's path is refused", "5", nothing_to_arrange,
     {"--json", "@/p/qorin.bin-ratio.png", "--png", "@/p", "#/qorin.bin"}, How::Once, 0, 1,
     "@/p/qorin.bin-ratio.png: cannot write: another output of this run goes to the same file",
     [](const TempDir& dir, const ToolRun&) { EXPECT_EQ(dir.contents(), std::vector<std::string>{}); }},
    {"a FIFO as image is refused, not waited on", "7",
     [](const TempDir& dir) {
         mkfifo(dir.file("fifo").c_str(), 0644);
         return std::string();
     },
     {"--json", "@/out/u.json", "@/fifo"}, How::Once, 0, 1, "@/fifo: is a FIFO, not a regular file",
     // The refused image is a unit with status error; the run goes on and writes its outputs.
     [](const TempDir& dir, const ToolRun&) {
         EXPECT_EQ(dir.contents(), (std::vector<std::string>{"fifo", "out", "out/u.json"}));
     }},
    {"a FIFO as lens-shading record is refused", "7",
     [](const TempDir& dir) {
         mkfifo(dir.file("fifo").c_str(), 0644);
         return std::string();
     },
     {"--png", "@/out", "--lsc-record", "@/fifo", "#/qorin.bin"}, How::Once, 0, 1,
     "@/fifo: is a FIFO, not a regular file",
     [](const TempDir& dir, const ToolRun&) { EXPECT_EQ(dir.contents(), std::vector<std::string>{"fifo"}); }},
    {"a stream is read as standard input", "7", nothing_to_arrange, {"-"}, How::StdinFromSample, 0, 0, "",
     [](const TempDir&, const ToolRun& run) { EXPECT_EQ(run.out.rfind("== - ==\n", 0), 0u) << run.out; }},
    {"a truncated plug-in gives one line instead of SIGBUS", "8",
     [](const TempDir& dir) {
         std::vector<uint8_t> plugin = read_bytes(ZANDREL_PLUGIN_FILE);
         plugin.resize(std::min<size_t>(plugin.size(), 4096));
         write_bytes(dir.file("t.so"), plugin);
         return std::string();
     },
     {"--plugin", "@/t.so", "#/qorin.bin"}, How::Once, 0, 1, "@/t.so: plug-in will not load: truncated: segment",
     nothing_more},
    {"two runs creating one new folder", "9", nothing_to_arrange, {"--json", "@/new/a/b/$.json", "#/qorin.bin"},
     How::TwoAtOnce, 0, 0, "", nothing_more},
    {"pictures onto a full disk: one line that says so", "10",
     [](const TempDir& dir) {
         mkdir(dir.file("small").c_str(), 0755);
         if (mount("tmpfs", dir.file("small").c_str(), "tmpfs", 0, "size=128k") != 0)
             return std::string("cannot mount a small file system here (mount: ") + std::strerror(errno) + ")";
         return std::string();
     },
     {"--png", "@/small/p", "#/qorin.bin"}, How::Once, 0, 1, "No space left on device",
     [](const TempDir& dir, const ToolRun&) { EXPECT_EQ(dir.contents(), std::vector<std::string>{"small"}); }},
    {"an output name of 250 characters", "10", nothing_to_arrange,
     {"--json", "@/" + std::string(250, 'n'), "#/qorin.bin"}, How::Once, 0, 0, "",
     [](const TempDir& dir, const ToolRun&) {
         EXPECT_EQ(dir.contents(), std::vector<std::string>{std::string(250, 'n')});
     }},
    {"newlines in paths stay inside the one line", "10", nothing_to_arrange,
     {"--json", "@/a\nb/u.json", "@/c\nd.bin"}, How::Once, 0, 1, "\"@/c\\nd.bin\": cannot open: No such file",
     // The missing image is a unit with status error; the run goes on and writes its outputs.
     [](const TempDir& dir, const ToolRun&) {
         EXPECT_EQ(dir.contents(), (std::vector<std::string>{"a\nb", "a\nb/u.json"}));
     }},
    {"detail files and the report get 0666 less the umask, on every thread", "17.1", nothing_to_arrange,
     with({"-j", "8", "--report", "none", "--detail", "@/d", "--html", "@/h"},
          std::vector<std::string>(96, "#/qorin.bin")),
     How::Umask027, 0, 0, "", [](const TempDir& dir, const ToolRun&) { expect_modes(dir, 0640); }},
    {"a detail file that cannot be written ends the run", "17.2",
     [](const TempDir& dir) {
         mkdir(dir.file("d").c_str(), 0755);
         mkdir(dir.file("d/000001-qorin.json").c_str(), 0755);
         return std::string();
     },
     {"--detail", "@/d", "#/qorin.bin"}, How::Once, 0, 1, "@/d/000001-qorin.json: cannot write: it is a folder",
     [](const TempDir& dir, const ToolRun&) {
         EXPECT_EQ(dir.contents(), (std::vector<std::string>{"d", "d/000001-qorin.json"}));
     }},
    {"an input name of 249 bytes gets its detail file", "17.2",
     [](const TempDir& dir) {
         copy_sample(dir, kLongName.c_str());
         return std::string();
     },
     {"--detail", "@/d", "@/" + kLongName}, How::Once, 0, 0, "",
     [](const TempDir& dir, const ToolRun&) {
         // The stem is cut so that "000001-", the stem and ".json" fit NAME_MAX.
         const std::string name = "d/000001-" + std::string(NAME_MAX - 12, 'n') + ".json";
         ASSERT_TRUE(has_file(dir, name));
         EXPECT_EQ(json::parse(text_of(dir.file(name)))["verdict"], "pass");
     }},
    {"SIGINT during a detail run leaves no temporary and no folder", "17.3", nothing_to_arrange,
     with({"--report", "none", "--detail", "@/d"}, kManyImages), How::SignalDuringDetail, SIGINT, 0, "",
     [](const TempDir& dir, const ToolRun&) { EXPECT_EQ(dir.contents(), std::vector<std::string>{}); }},
    {"CSV onto one of the inputs is refused", "17.6", arrange_inputs, {"--csv", "@/u1.bin", "@/u1.bin", "@/u2.bin"},
     How::Once, 0, 2, "@/u1.bin: cannot write: it is one of the inputs; nothing was written", inputs_kept},
    {"CSV onto the first image of a glob is refused", "17.6", arrange_inputs, {"--csv", "@/u1.bin", "@/u2.bin", "@/u3.bin"},
     How::Once, 0, 2,
     "@/u1.bin: cannot write: it holds an EEPROM image (raw binary), which an output never replaces; nothing was written",
     inputs_kept},
    {"JSON onto an input named twice is refused", "17.6", arrange_inputs,
     {"--json", "@/u2.bin", "@/u2.bin", "@/u2.bin", "@/u3.bin"}, How::Once, 0, 2,
     "@/u2.bin: cannot write: it is one of the inputs", inputs_kept},
    // The listed input is no image (too short), so that only its being an
    // input, found as the list is read, stops the run.
    {"JSON onto a listed input under another name is refused", "17.6",
     [](const TempDir& dir) -> std::string {
         write_text(dir.file("short.bin"), "not an image\n");
         write_text(dir.file("list"), dir.file("short.bin") + "\n");
         return link(dir.file("short.bin").c_str(), dir.file("same.bin").c_str()) == 0 ? "" : "no hard links here";
     },
     {"--json", "@/same.bin", "--files-from", "@/list"}, How::Once, 0, 2,
     "@/same.bin: cannot write: it is one of the inputs (@/short.bin); nothing was written",
     [](const TempDir& dir, const ToolRun&) { EXPECT_EQ(read_bytes(dir.file("short.bin")).size(), 13u); }},
    {"names that are not UTF-8 in the JSON document, the pictures and the report", "17.7",
     [](const TempDir& dir) {
         copy_sample(dir, kLatin1Name.c_str());
         return std::string();
     },
     {"--json", "@/u.json", "--png", "@/p", "--html", "@/h", "--actuator", "ak\xFF", "@/" + kLatin1Name}, How::Once,
     0, 0, "",
     [](const TempDir& dir, const ToolRun&) {
         const json doc = json::parse(text_of(dir.file("u.json")));
         const std::string file = dir.file(kLatin1Name);
         std::string hex;
         for (unsigned char c : file)
             hex += "0123456789abcdef"[c >> 4], hex += "0123456789abcdef"[c & 15];
         EXPECT_EQ(doc["units"][0]["file_bytes"], hex);
         EXPECT_EQ(doc["units"][0]["file"], dir.file("caf\xEF\xBF\xBD.bin"));
         EXPECT_TRUE(has_file(dir, "h/index.html"));
     }},
    {"a lens-shading record path that is not UTF-8 in the JSON document", "17.7",
     [](const TempDir& dir) {
         // Zeros: a record of the right size whose tables fail the limits.
         write_bytes(dir.file("rec\xFF.bin"), std::vector<uint8_t>(LSC_TUNE_MIN_SIZE, 0));
         return std::string();
     },
     {"--json", "@/u.json", "--report", "none", "--lsc-record", "@/rec\xFF.bin", "#/qorin.bin"}, How::Once, 0, 3, "",
     [](const TempDir& dir, const ToolRun&) {
         EXPECT_EQ(json::parse(text_of(dir.file("u.json")))["units"][0]["verdict"], "fail");
     }},
    {"escape sequences in a name never reach the terminal", "17.8",
     [](const TempDir& dir) {
         copy_sample(dir, kEscapeName.c_str());
         return std::string();
     },
     {"@/" + kEscapeName, "#/velta.bin"}, How::Once, 0, 0, "",
     [](const TempDir& dir, const ToolRun& run) {
         EXPECT_EQ(run.out.find('\x1B'), std::string::npos) << run.out;
         EXPECT_EQ(run.out.find('\x07'), std::string::npos) << run.out;
         EXPECT_NE(run.out.find("== \"" + dir.file("\\x1B]0;owned\\x07\\x1B[2J.bin") + "\" =="), std::string::npos)
             << run.out;
     }},
    {"a second run into a report folder that a run is writing is refused", "17.9", nothing_to_arrange,
     with({"--report", "none", "--html", "@/h"}, kManyImages), How::SecondRunWhileFirstWrites, 0, 1,
     "@/h: cannot write: another zandrel-inspect run is writing into this folder",
     [](const TempDir& dir, const ToolRun&) {
         EXPECT_NE(text_of(dir.file("h/index.html")).find("300 units"), std::string::npos);
     }},
    {"SIGQUIT during a picture run", "17.10", nothing_to_arrange,
     with({"--png", "@/out/p", "--html", "@/out/h"}, kTwelveImages), How::SignalDuringPictures, SIGQUIT, 0, "",
     [](const TempDir& dir, const ToolRun&) { EXPECT_EQ(dir.contents(), std::vector<std::string>{}); }},
    {"JSON over the file size limit is one line, not a silent end", "17.10", nothing_to_arrange,
     {"--json", "@/u.json", "#/qorin.bin"}, How::FileSizeLimit, 0, 1, "@/u.json: cannot write: File too large",
     [](const TempDir& dir, const ToolRun&) { EXPECT_EQ(dir.contents(), std::vector<std::string>{}); }},
    // The lot's outputs stream, so memory runs out only where the lot is
    // held on purpose: --scale lot keeps each unit's tables until the
    // lot's scales are known.
    {"memory running out is one line, nothing left", "17.7", memory_limit_applies,
     with({"--report", "none", "-j", "2", "--scale", "lot", "--png", "@/out/p"}, kImagesBeyondMemory),
     How::LittleMemory, 0, 1, "zandrel-inspect: out of memory",
     [](const TempDir& dir, const ToolRun&) { EXPECT_EQ(dir.contents(), std::vector<std::string>{}); }},
    {"units a.bin and a.bin.html both get their pages", "17.11",
     [](const TempDir& dir) {
         copy_sample(dir, "a.bin");
         copy_sample(dir, "a.bin.html");
         return std::string();
     },
     {"--html", "@/h", "@/a.bin", "@/a.bin.html"}, How::Once, 0, 0, "",
     [](const TempDir& dir, const ToolRun&) {
         EXPECT_TRUE(has_file(dir, "h/units/000/a.bin.html"));
         EXPECT_TRUE(has_file(dir, "h/units/000/a.bin.html.html"));
     }},
    {"a detail name holds no newline or escape", "17.11",
     [](const TempDir& dir) {
         copy_sample(dir, "a\nb\x1B.bin");
         return std::string();
     },
     {"--detail", "@/d", "@/a\nb\x1B.bin"}, How::Once, 0, 0, "",
     [](const TempDir& dir, const ToolRun&) { EXPECT_TRUE(has_file(dir, "d/000001-a_b_.json")); }},
    {"CSV cells that would read as formulas", "17.12",
     [](const TempDir& dir) {
         for (const char* name : {"=1+2.bin", "+x.bin", "-x.bin", "\tx.bin"})
             copy_sample(dir, name);
         return std::string();
     },
     // ("@" stands for the test's folder in the arguments: the same rule, not shown here.)
     {"--csv", "u.csv", "--", "=1+2.bin", "+x.bin", "-x.bin", "\tx.bin"}, How::InTheFolder, 0, 0, "",
     [](const TempDir& dir, const ToolRun&) {
         const std::string csv = text_of(dir.file("u.csv"));
         for (const char* cell : {"./=1+2.bin", "./+x.bin", "./-x.bin", "./\tx.bin"})
             EXPECT_NE(csv.find(std::string(",") + cell + ","), std::string::npos) << cell << " in\n" << csv;
     }},
    {"pictures, a report and detail files of a lot within 48 open files", "19.1", nothing_to_arrange,
     with({"-j", "4", "--report", "none", "--png", "@/p", "--html", "@/h", "--detail", "@/d"},
          std::vector<std::string>(60, "#/qorin.bin")),
     How::FewDescriptors, 0, 0, "", [](const TempDir& dir, const ToolRun&) {
         EXPECT_TRUE(has_file(dir, "h/index.html"));
         EXPECT_TRUE(has_file(dir, "p/qorin.bin-60-ratio.png"));
         EXPECT_TRUE(has_file(dir, "d/000060-qorin.json"));
     }},
    {"a second run into last run's folders leaves what a first run leaves", "19.2",
     [](const TempDir& dir) {
         const ToolRun first = run_tool(two_units_into(dir, ""));
         if (first.status != 0)
             return "the first run failed: " + first.err;
         // One of its pictures is now an older file, linked from elsewhere,
         // with permissions of its own.
         write_text(dir.file("p/qorin.bin-ratio.png"), "old");
         chmod(dir.file("p/qorin.bin-ratio.png").c_str(), 0600);
         return std::string(link(dir.file("p/qorin.bin-ratio.png").c_str(), dir.file("old.png").c_str()) == 0
                                ? ""
                                : "no hard links here");
     },
     {"--report", "none", "--png", "@/p", "--html", "@/h", "--detail", "@/d", "#/qorin.bin", "#/velta.bin"},
     How::Once, 0, 0, "", [](const TempDir& dir, const ToolRun&) {
         EXPECT_TRUE(decode_png(dir.file("p/qorin.bin-ratio.png")).ok);
         struct stat st;
         ASSERT_EQ(stat(dir.file("p/qorin.bin-ratio.png").c_str(), &st), 0);
         EXPECT_EQ(st.st_mode & 0777, 0600u);
         EXPECT_EQ(text_of(dir.file("old.png")), "old") << "the file replaced was written through";
         ASSERT_EQ(run_tool(two_units_into(dir, "fresh/")).status, 0);
         std::vector<std::string> again, fresh;
         for (const std::string& name : dir.contents()) {
             if (name.rfind("fresh/", 0) == 0)
                 fresh.push_back(name.substr(6));
             else if (name != "old.png" && name != "fresh")
                 again.push_back(name);
         }
         std::sort(again.begin(), again.end());
         std::sort(fresh.begin(), fresh.end());
         EXPECT_EQ(again, fresh);
     }},
    {"a second run into a report with a folder mounted inside it", "19.2",
     [](const TempDir& dir) {
         const ToolRun first = run_tool(expand({"--report", "none", "--html", "@/h", "#/qorin.bin"}, dir));
         if (first.status != 0)
             return "the first run failed: " + first.err;
         // The unit pages' folder on itself: the same file system, another
         // mount, which a rename cannot cross.
         if (mount(dir.file(kMountedPages).c_str(), dir.file(kMountedPages).c_str(), nullptr, MS_BIND, nullptr) != 0)
             return std::string("cannot bind-mount here (mount: ") + std::strerror(errno) + ")";
         return std::string();
     },
     {"--report", "none", "--html", "@/h", "#/qorin.bin"}, How::Once, 0, 0, "",
     [](const TempDir& dir, const ToolRun&) {
         EXPECT_NE(text_of(dir.file(std::string(kMountedPages) + "/qorin.bin.html")).find("qorin.bin"),
                   std::string::npos);
     }},
};

// Rows show by name in failure messages.
void PrintTo(const FaultCase& c, std::ostream* out)
{
    *out << c.name;
}

class ToolFileFaults : public testing::TestWithParam<FaultCase> {
protected:
    void TearDown() override
    {
        umount2(dir_.file("small").c_str(), MNT_DETACH);
        umount2(dir_.file(kMountedPages).c_str(), MNT_DETACH);
    }
    TempDir dir_;
};

std::vector<std::string> expanded(const std::vector<std::string>& args, const TempDir& dir, const char* process)
{
    std::vector<std::string> out;
    for (std::string a : args) {
        for (size_t at; (at = a.find('$')) != std::string::npos;)
            a.replace(at, 1, process);
        out.push_back(expand(a, dir));
    }
    return out;
}

// A file in the folder (a picture staged or put in place).
bool file_in(const TempDir& dir, const std::string& folder)
{
    for (const std::string& name : dir.contents())
        if (name.rfind(folder, 0) == 0 || name.find("/" + folder) != std::string::npos)
            return true;
    return false;
}

// Waits until the tool has written a first file into the folder, then
// sends the signal.
ToolRun interrupt_when_writing(const std::vector<std::string>& args, const TempDir& dir, const std::string& folder,
                               int signal_number)
{
    ToolProcess tool(args);
    for (int waited_ms = 0; !file_in(dir, folder) && waited_ms < 60000; waited_ms += 1)
        usleep(1000);
    EXPECT_TRUE(file_in(dir, folder)) << "the tool never wrote into " << folder;
    kill(tool.pid(), signal_number);
    return tool.wait();
}

// The first run is started, the second once the first has begun writing
// its report; the second's result is the row's.
ToolRun second_run_while_first_writes(const std::vector<std::string>& args, const TempDir& dir)
{
    ToolProcess first(args);
    for (int waited_ms = 0; !file_in(dir, "h/") && waited_ms < 60000; waited_ms += 1)
        usleep(1000);
    const ToolRun second = run_tool({"--html", dir.file("h"), sample_path("velta.bin")});
    const ToolRun first_run = first.wait();
    EXPECT_EQ(first_run.status, 0) << first_run.err;
    EXPECT_EQ(first_run.err, "");
    return second;
}

// Runs the tool with umask 027 and reads its umask from /proc as often as
// it can while the tool runs: a tool that changes its umask, even for an
// instant on one thread, shows another value sooner or later.
ToolRun run_watching_umask(const std::vector<std::string>& args, const ToolIo& io)
{
    ToolProcess tool(args, io);
    const std::string status_file = "/proc/" + std::to_string(tool.pid()) + "/status";
    std::set<std::string> seen;
    for (;;) {
        std::ifstream in(status_file);
        std::string line, umask_line;
        bool zombie = !in;
        while (std::getline(in, line)) {
            if (line.rfind("Umask:", 0) == 0)
                umask_line = line;
            if (line.rfind("State:", 0) == 0 && line.find('Z') != std::string::npos)
                zombie = true;
        }
        if (zombie)
            break;
        // Before the child has set its umask it shows the test's.
        if (umask_line == "Umask:\t0027" || (!seen.empty() && !umask_line.empty()))
            seen.insert(umask_line);
    }
    EXPECT_EQ(seen, std::set<std::string>{"Umask:\t0027"});
    return tool.wait();
}

ToolIo io_for(How how, const TempDir& dir)
{
    ToolIo io;
    if (how == How::StdoutOnFullDevice)
        io.stdout_path = "/dev/full";
    if (how == How::StdinFromSample)
        io.stdin_path = sample_path("qorin.bin");
    if (how == How::InTheFolder)
        io.cwd = dir.path();
    if (how == How::Umask027)
        io.umask = 027;
    if (how == How::FileSizeLimit)
        io.limits.push_back({RLIMIT_FSIZE, 64 * 1024});
    if (how == How::FewDescriptors)
        io.limits.push_back({RLIMIT_NOFILE, 48});
    if (how == How::LittleMemory)
        io.limits.push_back({RLIMIT_AS, 400u << 20});
    return io;
}

TEST_P(ToolFileFaults, KeepsItsPromise)
{
    const FaultCase& c = GetParam();
    const std::string cannot = c.arrange(dir_);
    if (!cannot.empty())
        GTEST_SKIP() << cannot;

    ToolRun run;
    if (c.how == How::TwoAtOnce) {
        // Bounded: a few rounds, each in a fresh folder.
        for (int round = 0; round < 5; ++round) {
            SCOPED_TRACE("round " + std::to_string(round));
            ToolProcess first(expanded(c.args, dir_, "1")), second(expanded(c.args, dir_, "2"));
            const ToolRun a = first.wait(), b = second.wait();
            EXPECT_EQ(a.status, 0) << a.err;
            EXPECT_EQ(b.status, 0) << b.err;
            EXPECT_EQ(a.err + b.err, "");
            EXPECT_EQ(read_bytes(dir_.file("new/a/b/1.json")), read_bytes(dir_.file("new/a/b/2.json")));
            std::filesystem::remove_all(dir_.file("new"));
        }
        return;
    }
    const std::vector<std::string> args = expanded(c.args, dir_, "");
    if (c.how == How::SignalDuringPictures || c.how == How::SignalDuringDetail) {
        run = interrupt_when_writing(args, dir_, c.how == How::SignalDuringPictures ? "p/" : "d/", c.signal);
        EXPECT_EQ(run.signal, c.signal) << "status " << run.status << ": " << run.err;
    } else if (c.how == How::Umask027) {
        run = run_watching_umask(args, io_for(c.how, dir_));
        EXPECT_EQ(run.status, c.status) << run.err;
    } else if (c.how == How::SecondRunWhileFirstWrites) {
        run = second_run_while_first_writes(args, dir_);
        EXPECT_EQ(run.status, c.status) << run.err;
    } else {
        run = run_tool(args, io_for(c.how, dir_));
        EXPECT_EQ(run.signal, 0);
        EXPECT_EQ(run.status, c.status) << run.err;
    }
    EXPECT_FALSE(run.timed_out);
    if (*c.says == '\0') {
        EXPECT_EQ(run.err, "");
    } else {
        ASSERT_FALSE(run.err.empty());
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "more than one line:\n" << run.err;
        EXPECT_EQ(run.err.rfind("zandrel-inspect: ", 0), 0u) << run.err;
        EXPECT_NE(run.err.find(expand(c.says, dir_)), std::string::npos) << run.err;
    }
    EXPECT_EQ(dir_.leftovers(), std::vector<std::string>{});
    c.check(dir_, run);
}

std::string row_name(const testing::TestParamInfo<FaultCase>& info)
{
    std::string name = "Fault";
    for (const char* p = info.param.fault; *p; ++p)
        name += *p == '.' ? '_' : *p;
    name += "_";
    for (const char* p = info.param.name; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Attacks, ToolFileFaults, testing::ValuesIn(kFaults), row_name);

} // namespace
