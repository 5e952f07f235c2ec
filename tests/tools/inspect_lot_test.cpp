// SPDX-License-Identifier: Apache-2.0
// zandrel-inspect on a lot: bad inputs become error units and the run goes
// on, verdicts against the limits decide the exit status, rows stream out in
// input order whatever -j, and pandas loads them as written.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <vector>

#include "common/le_bytes.h"
#include "lsc_model.h"
#include "tool_runner.h"
#include "zandrel_eeprom.h"

namespace {

using nlohmann::json;
using zandrel_host::make_sample_image;
using zandrel_host::Maker;

// The image depends only on maker and seed: the duplicate test calls this twice with QORIN and
// seed 1 and expects one and the same image hash. Tests that want distinct units must therefore
// give distinct seeds.
std::vector<uint8_t> sample(Maker maker, uint32_t seed)
{
    return make_sample_image(maker, seed);
}

// Overwrites four bytes in place, lowest byte first. The index is not checked, so offset + 4 must
// lie within the image.
void set_le32(std::vector<uint8_t>& image, size_t offset, uint32_t value)
{
    zandrel::write_le32(&image[offset], value);
}

// Takes the image by value, so the caller's copy keeps its mesh. The four planes lie back to back
// from plane 0, hence one fill over 4 * EEPROM_LSC_PLANE_BYTES. With every byte 0xFF the mesh is
// flat: the falloff of each plane comes out as 1.0000, below the built-in minimum of 1.3, which is
// the failure the lot cases look for.
std::vector<uint8_t> erased_lens_shading(std::vector<uint8_t> image)
{
    std::fill(image.begin() + EEPROM_LSC_PLANE0_OFFSET,
              image.begin() + EEPROM_LSC_PLANE0_OFFSET + 4 * EEPROM_LSC_PLANE_BYTES, 0xFF);
    return image;
}

// Also works on a copy. A zero in each of the three white-balance words makes every wb_ratio
// 0.0000, under its minimum, and leaves wb_unit_over_golden1 without a finite value; the failed
// limits then also say that item wb is not offered.
std::vector<uint8_t> zeroed_white_balance(std::vector<uint8_t> image)
{
    for (size_t at : {EEPROM_UNIT_WB1_OFFSET, EEPROM_UNIT_WB2_OFFSET, EEPROM_UNIT_WB3_OFFSET})
        set_le32(image, at, 0);
    return image;
}

// Gives one parsed object per line, in file order, so rows[i] is the i-th input of the run.
// json::parse throws on a line that is no complete JSON value, an empty one included, so a torn or
// interleaved row fails the test at once.
std::vector<json> read_jsonl(const std::string& path)
{
    std::vector<json> rows;
    // The vector that data() points into is a temporary, which lives until the end of this full
    // expression, long enough for the string to copy it. Pointer and length come from two separate
    // reads, so the file must be finished: call this only after the tool has exited.
    std::istringstream lines(std::string(reinterpret_cast<const char*>(read_bytes(path).data()), read_bytes(path).size()));
    for (std::string line; std::getline(lines, line);)
        rows.push_back(json::parse(line));
    return rows;
}

// Counts line feeds, not lines: "a\nb" gives 1. A check against it thus also requires that the
// last line of an output is ended.
size_t line_count(const std::string& text)
{
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

// Copies by range, so NUL bytes in the middle are kept and do not cut the text short.
std::string text_of(const std::vector<uint8_t>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// Writes the plain layout of `xxd -p`: 30 bytes, that is 60 digits, a line, without offsets. An
// image of 8192 bytes makes 273 full lines and one of 2 bytes, 274 lines in all. No bytes give an
// empty string.
std::string plain_hex(const std::vector<uint8_t>& bytes)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < bytes.size(); ++i) {
        // The high half of the byte goes first: 0x4F becomes "4f".
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 15];
        if (i % 30 == 29 || i + 1 == bytes.size())
            out += '\n';
    }
    return out;
}

// One input that cannot be inspected, with the start of the message it must give. The reason is
// compared as a prefix, both on standard error and in the row's error column, so a row of the
// table may leave out the tail of a long message.
struct BadUnitCase {
    const char* name;
    std::vector<uint8_t> bytes; // written to the bad unit's file, unless missing
    bool missing;
    // The bytes are still written first; only then is the file's mode set to 0.
    bool unreadable; // meaningless for root
    const char* reason;
};

// Each of these is stored under the name bad.bin, so the format quoted in the message comes from
// the content and not from the extension. Columns count from 1: in "0000: 4g" the 'g' is the
// eighth character, and in "0000000 4fff" the first word starts at the ninth. The text "4f 00" is
// six characters long with its line feed but only 2 image bytes.
const BadUnitCase kBadUnits[] = {
    {"missing file", {}, true, false, "cannot open: No such file or directory"},
    {"unreadable file", sample(Maker::Qorin, 1), false, true, "cannot open: Permission denied"},
    {"raw image too short", std::vector<uint8_t>(100, 0xFF), false, false,
     "image is 100 bytes long (raw binary); it must hold at least 4288 bytes"},
    {"hex image too short", {'4', 'f', ' ', '0', '0', '\n'}, false, false,
     "image is 2 bytes long (hex text); it must hold at least 4288 bytes"},
    {"malformed hex text", {'0', '0', '0', '0', ':', ' ', '4', 'g', '\n'}, false, false,
     "hex text line 1, column 8: 'g' is not a hex digit (in '4g')"},
    {"hexdump's word dump", {'0', '0', '0', '0', '0', '0', '0', ' ', '4', 'f', 'f', 'f', '\n'}, false, false,
     "hexdump (16-bit words) line 1, column 9: this is hexdump's default output"},
    {"xxd -p text with a stray NUL", [] {
         std::string text = plain_hex(sample(Maker::Qorin, 1));
         text += '\0';
         return std::vector<uint8_t>(text.begin(), text.end());
     }(),
     false, false, "hex text line 275, column 1: byte 0x00 is not text"},
};

// Puts the bad file between two good ones, a.bin and c.bin. If the run stopped at the bad unit,
// c.bin would lack its report and its row; if it skipped the unit silently, the row count would be
// 2 instead of 3.
TEST(InspectLot, BadInputBecomesAnErrorUnitAndTheLotGoesOn)
{
    for (const BadUnitCase& c : kBadUnits) {
        SCOPED_TRACE(c.name);
        // Root reads a file whatever its mode, so chmod 0 would cause no error there and the case
        // would fail for the wrong reason.
        if (c.unreadable && geteuid() == 0)
            continue;
        // A new folder for each case, so that a row or CSV line left by one case cannot satisfy
        // the checks of the next.
        TempDir dir;
        write_bytes(dir.file("a.bin"), sample(Maker::Qorin, 1));
        // For the missing file nothing is written, but its path is still passed to the tool below.
        if (!c.missing)
            write_bytes(dir.file("bad.bin"), c.bytes);
        // Must follow the write: once the mode is 0, an ordinary user can no longer open the file
        // to fill it.
        if (c.unreadable)
            chmod(dir.file("bad.bin").c_str(), 0);
        write_bytes(dir.file("c.bin"), sample(Maker::Velta, 1));
        const ToolRun run = run_tool({"--csv", dir.file("lot.csv"), "--jsonl", dir.file("lot.jsonl"), dir.file("a.bin"),
                                      dir.file("bad.bin"), dir.file("c.bin")});
        // Status 1 stands for a unit that could not be read, even though the other two passed.
        // Failed limits alone would give 3.
        EXPECT_EQ(run.status, 1);
        // One line on standard error, naming the file and the reason.
        EXPECT_EQ(line_count(run.err), 1u) << run.err;
        // rfind with position 0 can match only at the very start, so this tests for a prefix: tool
        // name, file and reason must open the line, and whatever follows is free.
        EXPECT_EQ(run.err.rfind("zandrel-inspect: " + dir.file("bad.bin") + ": " + c.reason, 0), 0u) << run.err;
        // Every unit in every output, in input order.
        EXPECT_NE(run.out.find("== " + dir.file("a.bin") + " =="), std::string::npos);
        EXPECT_NE(run.out.find("== " + dir.file("c.bin") + " =="), std::string::npos);
        // The summary counts the bad unit as an error and not as a failure, and it is included in
        // the 3 units.
        EXPECT_NE(run.out.find("== Lot summary: 3 units: 2 pass, 0 fail, 1 error =="), std::string::npos);
        // Four lines are the header and one row for each of the three units.
        EXPECT_EQ(line_count(text_of(read_bytes(dir.file("lot.csv")))), 4u);
        const std::vector<json> rows = read_jsonl(dir.file("lot.jsonl"));
        // Fatal on purpose: the checks below index rows 0 to 2 and would read past the end of a
        // shorter vector.
        ASSERT_EQ(rows.size(), 3u);
        EXPECT_EQ(rows[0]["verdict"], "pass");
        EXPECT_EQ(rows[1]["file"], dir.file("bad.bin"));
        EXPECT_EQ(rows[1]["status"], "error");
        EXPECT_EQ(rows[1]["verdict"], "error");
        // The row holds the bare reason, without the tool and file prefix that standard error has;
        // the file has a column of its own.
        EXPECT_EQ(rows[1]["error"].get<std::string>().rfind(c.reason, 0), 0u) << rows[1]["error"];
        // A unit that was never decoded has null for its figures, not 0, which could be taken for
        // a measured value.
        EXPECT_TRUE(rows[1]["wb_ratio1"].is_null());
        EXPECT_EQ(rows[2]["verdict"], "pass");
    }
}

// What the test writes for a unit. Good is an untouched sample, the two middle values damage one
// area of it, and Unreadable leaves the path without a file.
enum class Unit { Good, ErasedLensShading, ZeroedWhiteBalance, Unreadable };

// A lot and what must come of it. units, verdicts and failed run in parallel, entry i of each
// describing input i, so all three need the same length: the test checks the row count against
// units alone and then indexes the other two.
struct LotCase {
    const char* name;
    std::vector<Unit> units;
    // 0 when every unit passes, 3 when at least one breaks a limit, 1 as soon as one cannot be
    // read. The last wins over 3, as the final case of the table shows.
    int status;
    std::vector<const char*> verdicts;
    std::vector<const char*> failed; // a part of each unit's failed_limits ("" for none)
};

// The entries in failed are fragments searched for in the row. In the second case the erased unit
// is input 1; its flat mesh gives a falloff of 1.0000 for channels 0 and 1, both listed, joined by
// "; ". The fourth case picks a different one of the broken limits for each unit.
const LotCase kLots[] = {
    {"all good", {Unit::Good, Unit::Good, Unit::Good}, 0, {"pass", "pass", "pass"}, {"", "", ""}},
    {"one erased lens-shading area",
     {Unit::Good, Unit::ErasedLensShading, Unit::Good},
     3,
     {"pass", "fail", "pass"},
     {"", "unit_falloff_ch0 1.0000 below 1.3; unit_falloff_ch1 1.0000 below 1.3", ""}},
    {"one zeroed white balance",
     {Unit::ZeroedWhiteBalance, Unit::Good},
     3,
     {"fail", "pass"},
     {"wb_ratio1 0.0000 below 0.3; wb_ratio2 0.0000 below 0.8; wb_ratio3 0.0000 below 0.3; wb_unit_over_golden1 is "
      "not finite",
      ""}},
    {"a whole lot erased and zeroed",
     {Unit::ErasedLensShading, Unit::ZeroedWhiteBalance, Unit::ErasedLensShading},
     3,
     {"fail", "fail", "fail"},
     {"unit_falloff_ch0", "item wb is not offered", "unit_max_ch3 16.0037 above 5"}},
    {"good, failing and unreadable: the read error decides",
     {Unit::Good, Unit::ErasedLensShading, Unit::Unreadable},
     1,
     {"pass", "fail", "error"},
     {"", "ratio_min_ch0", ""}},
};

// Builds each lot from its list of unit kinds, runs it once, and compares the exit status, the
// verdicts and the failed limits row by row. The case name and the row index are both traced, so a
// mismatch names its unit.
TEST(InspectLot, VerdictsDecideTheExitStatus)
{
    for (const LotCase& c : kLots) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::vector<std::string> args = {"--report", "none", "--jsonl", dir.file("lot.jsonl")};
        for (size_t i = 0; i < c.units.size(); ++i) {
            const std::string file = dir.file("unit" + std::to_string(i) + ".bin");
            // Even inputs are QORIN and odd ones VELTA, with the input's number plus one as seed:
            // input 1 is VELTA seed 2. No two units of a lot share maker and seed.
            const std::vector<uint8_t> good = sample(i % 2 ? Maker::Velta : Maker::Qorin, static_cast<uint32_t>(i + 1));
            switch (c.units[i]) {
            case Unit::Good:
                write_bytes(file, good);
                break;
            case Unit::ErasedLensShading:
                write_bytes(file, erased_lens_shading(good));
                break;
            case Unit::ZeroedWhiteBalance:
                write_bytes(file, zeroed_white_balance(good));
                break;
            case Unit::Unreadable:
                break; // never written
            }
            // Added for every kind, Unreadable too: the path without a file behind it is what
            // makes that unit an error.
            args.push_back(file);
        }
        const ToolRun run = run_tool(args);
        EXPECT_EQ(run.status, c.status) << run.err;
        // With --report none, standard output must stay empty even when units fail; the results go
        // to the JSON Lines file alone.
        EXPECT_EQ(run.out, "");
        const std::vector<json> rows = read_jsonl(dir.file("lot.jsonl"));
        // Guards the indexing of c.verdicts and c.failed in the loop below.
        ASSERT_EQ(rows.size(), c.units.size());
        for (size_t i = 0; i < rows.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(rows[i]["verdict"], c.verdicts[i]);
            const std::string failed = rows[i]["failed_limits"].get<std::string>();
            // An empty fragment needs its own branch, since find("") succeeds in any string. Here
            // it means that the unit broke no limit, so the column itself must be empty.
            if (*c.failed[i] == '\0') {
                EXPECT_EQ(failed, "");
            } else {
                EXPECT_NE(failed.find(c.failed[i]), std::string::npos) << failed;
            }
        }
    }
}

// Damages the sample in the way a terminal does and checks that the unit is still inspected,
// fails, and carries warnings that name the cause.
TEST(InspectLot, PtyDamageIsWarnedOfInTheRow)
{
    // The sample as `adb shell cat` through a pty gives it: every LF byte of
    // the image (the sample holds six) turned into CR LF.
    const std::vector<uint8_t> image = sample(Maker::Qorin, 1);
    // Built byte by byte, since each inserted carriage return shifts everything after it by one
    // more byte.
    std::vector<uint8_t> damaged;
    for (uint8_t b : image) {
        // The carriage return goes in front of the line feed: 0x0A becomes 0x0D 0x0A. Carriage
        // returns already in the image are copied as they are.
        if (b == 0x0A)
            damaged.push_back(0x0D);
        damaged.push_back(b);
    }
    // 8192 bytes plus one for each of the six line feeds. The expected warning quotes both 6 and
    // 8198, so if the sample ever changes, this line says so before the text comparison does.
    ASSERT_EQ(damaged.size(), 8198u);
    TempDir dir;
    write_bytes(dir.file("pty.bin"), damaged);
    const ToolRun run = run_tool({"--report", "none", "--jsonl", dir.file("lot.jsonl"), dir.file("pty.bin")});
    // The shifted mesh fails its limits; the warnings say why.
    EXPECT_EQ(run.status, 3) << run.err;
    const std::vector<json> rows = read_jsonl(dir.file("lot.jsonl"));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["verdict"], "fail");
    const std::string warnings = rows[0]["warnings"].get<std::string>();
    // Two warnings joined by "; ", compared as a prefix so that others may follow. The second
    // holds because 128 pages of 64 bytes are 8192, which leaves 6 bytes over.
    EXPECT_EQ(warnings.rfind("raw image looks copied through a terminal: each of its 6 line feeds follows a carriage "
                             "return, as a pty writes LF as CR LF (adb shell cat); pull it with `adb pull` or "
                             "`adb exec-out cat`; raw image is 8198 bytes, not a whole number of 64-byte EEPROM pages",
                             0),
              0u)
        << warnings;
}

// An autofocus word the plug-in leaves alone holds the host's filler, which
// is no figure of the module: QORIN has no af_word6, VELTA no af_word7.
TEST(InspectLot, UnwrittenAutofocusWordsAreNoFigure)
{
    // Takes one unit of each maker, so that each of the two columns is seen once as null and once
    // as a number. A column that was always null would fail here as well.
    TempDir dir;
    const ToolRun run = run_tool({"--report", "none", "--jsonl", dir.file("lot.jsonl"), sample_path("qorin.bin"),
                                  sample_path("velta.bin")});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<json> rows = read_jsonl(dir.file("lot.jsonl"));
    ASSERT_EQ(rows.size(), 2u);
    // The filler must not appear as a number: in a table it would look like a real autofocus
    // figure of this module.
    EXPECT_TRUE(rows[0]["af_word6"].is_null()) << rows[0]["af_word6"];
    EXPECT_EQ(rows[0]["af_word7"], 40);
    EXPECT_TRUE(rows[1]["af_word7"].is_null()) << rows[1]["af_word7"];
    EXPECT_TRUE(rows[1]["af_word6"].is_number()) << rows[1]["af_word6"];
}

// Feeds one passing, one failing and one unreadable unit to both formats, then lets a Python
// script load them. The error unit matters most: its empty cells must not turn a numeric column
// into text.
TEST(InspectLot, PandasLoadsCsvAndJsonLinesAsWritten)
{
    TempDir dir;
    write_bytes(dir.file("good.bin"), sample(Maker::Qorin, 1));
    write_bytes(dir.file("erased.bin"), erased_lens_shading(sample(Maker::Velta, 2)));
    // The comma and the double quotes in the name force the CSV to quote and escape the field; the
    // script checks that the name comes back unchanged. "zz" is not hex, so this unit is the
    // error, while its format is still recognised as hex text.
    write_text(dir.file("bad, \"quoted\".hex"), "0000: zz\n");
    const ToolRun run = run_tool({"--report", "none", "--csv", dir.file("lot.csv"), "--jsonl", dir.file("lot.jsonl"),
                                  dir.file("good.bin"), dir.file("erased.bin"), dir.file("bad, \"quoted\".hex")});
    // One error unit among the three decides the status, although another one fails its limits.
    ASSERT_EQ(run.status, 1) << run.err;
    // The script wants the same columns in the same order from both files. A float64 dtype for
    // wb_ratio1 shows that the error unit's empty cell was read as missing, and the tolerance of
    // 1e-9 shows that the figure was written with its digits and not rounded to four places. It
    // prints "loaded" only when every assertion has held.
    write_text(dir.file("check.py"), R"(import sys
import pandas as pd
csv = pd.read_csv(sys.argv[1])
jsonl = pd.read_json(sys.argv[2], lines=True)
assert list(csv.columns) == list(jsonl.columns), (list(csv.columns), list(jsonl.columns))
for frame in (csv, jsonl):
    assert len(frame) == 3
    assert list(frame["verdict"]) == ["pass", "fail", "error"], list(frame["verdict"])
    assert frame["file"][2].endswith('bad, "quoted".hex'), frame["file"][2]
    assert frame["format"][2] == "hex text"
    assert frame["wb_ratio1"].dtype == "float64"
    assert pd.isna(frame["wb_ratio1"][2]) and pd.isna(frame["maker_id"][2])
    assert abs(frame["wb_ratio1"][0] - 0.576068401) < 1e-9
    assert frame["maker_id"][0] == 0x4F
    assert set(frame["schema_version"]) == {2}
    assert len(frame["sha256"][0]) == 64
    # Every row, the error unit's too, names the limits it was judged by.
    assert set(frame["limits"]) == {"built-in default limits"}, set(frame["limits"])
    assert len(set(frame["limits_sha256"])) == 1 and len(frame["limits_sha256"][0]) == 64
print("loaded")
)");
    // Standard error is joined to standard output so that a Python traceback lands in py.out,
    // where the check below can show it. The two output paths are in single quotes for the shell.
    const std::string command = "/usr/bin/python3 " + dir.file("check.py") + " '" + dir.file("lot.csv") + "' '" +
                                dir.file("lot.jsonl") + "' > " + dir.file("py.out") + " 2>&1";
    const int status = std::system(command.c_str());
    EXPECT_EQ(status, 0) << text_of(read_bytes(dir.file("py.out")));
    // Compared whole: a warning printed by pandas would also land in py.out and fail the test.
    EXPECT_EQ(text_of(read_bytes(dir.file("py.out"))), "loaded\n");
}

// One way of naming inputs to the tool and the files it must resolve to. "@" is replaced by
// expand() in the arguments, the input and the expected names alike.
struct InputCase {
    const char* name;
    // Arguments; "@" stands for the test's folder.
    std::vector<std::string> args;
    // The value "<hex>" is a marker that the test replaces with a hex dump of an image; any other
    // text is passed on after "@" has been expanded.
    std::string input; // standard input
    // The order counts as well as the names, since the test compares the whole list with the rows.
    std::vector<std::string> files; // as the rows name them
};

const InputCase kInputs[] = {
    {"folder walked recursively, sorted", {"@/lot"}, "", {"@/lot/a.bin", "@/lot/b/1.bin", "@/lot/b/2.hex"}},
    {"list file, CR LF and empty lines", {"--files-from", "@/list.txt"}, "", {"@/lot/b/2.hex", "@/lot/a.bin"}},
    {"list on standard input, then a path", {"--files-from", "-", "@/lot/a.bin"}, "@/lot/b/1.bin\n",
     {"@/lot/a.bin", "@/lot/b/1.bin"}},
    {"an image on standard input", {"@/lot/a.bin", "-"}, "<hex>", {"@/lot/a.bin", "-"}},
    {"list from a pipe, read once", {"--files-from", "@/list.fifo"}, "", {"@/lot/b/2.hex", "@/lot/a.bin"}},
    // The folder also holds .git/c.bin, .DS_Store, README.txt, notes/plot.png
    // and a link to the folder b: none is a unit by default.
    {"hidden files and folders walked with --hidden", {"--hidden", "@/lot"}, "",
     {"@/lot/.git/c.bin", "@/lot/a.bin", "@/lot/b/1.bin", "@/lot/b/2.hex"}},
    {"a glob takes only the files it matches", {"--glob", "*.hex", "@/lot"}, "", {"@/lot/b/2.hex"}},
    {"a '!' glob leaves a folder out", {"-g", "!b", "@/lot"}, "", {"@/lot/a.bin"}},
    {"the last glob that matches decides", {"-g", "*.bin", "-g", "!b/*", "@/lot"}, "", {"@/lot/a.bin"}},
    {"a named file is an input whatever the globs", {"-g", "*.hex", "@/lot/a.bin"}, "", {"@/lot/a.bin"}},
};

// Builds the same folder tree for every case, so the cases differ only in their arguments and
// standard input. Only images may become rows; the hidden files, the text, the picture and the
// link are there to be passed over.
TEST(InspectLot, InputsFromFoldersListsAndStandardInput)
{
    for (const InputCase& c : kInputs) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // The parent must exist before lot/b, since mkdir makes one level only.
        mkdir(dir.file("lot").c_str(), 0755);
        mkdir(dir.file("lot/b").c_str(), 0755);
        write_bytes(dir.file("lot/b/1.bin"), sample(Maker::Velta, 1));
        write_text(dir.file("lot/b/2.hex"), plain_hex(sample(Maker::Qorin, 2)));
        write_bytes(dir.file("lot/a.bin"), sample(Maker::Qorin, 1));
        // What lies beside the images in a real lot folder.
        mkdir(dir.file("lot/.git").c_str(), 0755);
        // Holds nothing but the picture, so walking into this folder must add no unit.
        mkdir(dir.file("lot/notes").c_str(), 0755);
        write_bytes(dir.file("lot/.git/c.bin"), sample(Maker::Velta, 2));
        // The literal is split after \x01 because a hex escape takes every hex digit that follows
        // and would swallow the 'B'. The length 8 is given because the text starts with NUL bytes.
        // With the 6140 zeros the file has 6148 bytes, more than the 4288 an image needs, so its
        // size alone does not rule it out.
        write_text(dir.file("lot/.DS_Store"), std::string("\0\0\0\x01" "Bud1", 8) + std::string(6140, '\0'));
        write_text(dir.file("lot/README.txt"), "Lot 7 from line 3, dumped with xxd -p\n");
        // Eight bytes of PNG signature and 9000 of filler, again longer than the smallest image.
        write_text(dir.file("lot/notes/plot.png"), "\x89PNG\r\n\x1A\n" + std::string(9000, 'x'));
        // The target is relative to the folder of the link, so it points to lot/b. Following it
        // would list 1.bin and 2.hex a second time.
        symlink("b", dir.file("lot/b-again").c_str());
        // The list has CR LF line ends and an empty line in the middle. A CR kept in a name, or
        // the empty line taken as one, would show up as an error unit. Its order is the reverse of
        // the sorted one, which shows that a list is not sorted.
        write_text(dir.file("list.txt"), expand("@/lot/b/2.hex\r\n\r\n@/lot/a.bin\r\n", dir));
        // A named pipe that a child fills with the list once.
        mkfifo(dir.file("list.fifo").c_str(), 0600);
        // The writer has to be a process of its own: opening a named pipe for writing blocks until
        // someone opens it for reading, and here that reader is the tool started further down.
        const pid_t writer = fork();
        if (writer == 0) {
            // The child reads the list from list.txt, which the parent has written before the
            // fork.
            const std::vector<uint8_t> list = read_bytes(dir.file("list.txt"));
            // Blocks here until the pipe has a reader. Closing it afterwards gives the reader its
            // end of file, and since the list is written once, a tool that opened the pipe a
            // second time would find no list in it.
            FILE* fifo = std::fopen(dir.file("list.fifo").c_str(), "wb");
            std::fwrite(list.data(), 1, list.size(), fifo);
            std::fclose(fifo);
            // _exit leaves without running destructors or exit handlers, so the child neither
            // tears down its copies of the test's objects nor flushes output buffers inherited
            // from the parent.
            _exit(0);
        }
        std::vector<std::string> args = {"--report", "none", "--jsonl", dir.file("lot.jsonl")};
        for (const std::string& a : c.args)
            args.push_back(expand(a, dir));
        // Seed 3 of VELTA is used for no file of the folder, so the image on standard input
        // differs from all the others.
        const std::string input = c.input == "<hex>" ? plain_hex(sample(Maker::Velta, 3)) : expand(c.input, dir);
        // Written for every case, empty where the case has no input, so the tool's standard input
        // is always a file that ends.
        write_text(dir.file("stdin"), input);
        ToolIo io;
        io.stdin_path = dir.file("stdin");
        const ToolRun run = run_tool(args, io);
        EXPECT_EQ(run.status, 0) << run.err;
        std::vector<std::string> files, formats;
        for (const json& row : read_jsonl(dir.file("lot.jsonl")))
            files.push_back(row["file"].get<std::string>());
        std::vector<std::string> expected;
        for (const std::string& f : c.files)
            expected.push_back(expand(f, dir));
        // Compares names, order and count in one step: an extra row for a stray file fails it just
        // as a lost one does.
        EXPECT_EQ(files, expected);
        // The writer is done when the tool read the pipe; otherwise open
        // the pipe once so that it ends.
        if (waitpid(writer, nullptr, WNOHANG) == 0) {
            FILE* drain = std::fopen(dir.file("list.fifo").c_str(), "rb");
            if (drain != nullptr)
                std::fclose(drain);
            waitpid(writer, nullptr, 0);
        }
    }
}

// A stray file is passed over with one note; the lot's exit status is its
// units' own.
TEST(InspectLot, FilesThatAreNoImageArePassedOverWithOneNote)
{
    // Checks both sides of the rule: the stray files are passed over when the folder is walked,
    // and one of them becomes an error when it is named on the command line.
    TempDir dir;
    mkdir(dir.file("lot").c_str(), 0755);
    write_bytes(dir.file("lot/a.bin"), sample(Maker::Qorin, 1));
    write_text(dir.file("lot/README.txt"), "Lot 7 from line 3\n");
    // Looks like the start of a CSV from an earlier run left in the lot folder; it must not be
    // taken for a unit.
    write_text(dir.file("lot/lot.csv"), "schema_version,tool_version,file\n1,x,a.bin\n");
    const ToolRun run = run_tool({"--report", "summary", dir.file("lot")});
    EXPECT_EQ(run.status, 0) << run.err;
    // Compared whole, so both files share a single note and nothing else goes to standard error.
    // Each name is followed by the reason it was passed over.
    EXPECT_EQ(run.err, "zandrel-inspect: note: 2 files in the folders are no EEPROM image and were passed over: " +
                           dir.file("lot/README.txt") + " (text, not a dump), " + dir.file("lot/lot.csv") +
                           " (text, not a dump); name a file to inspect it as a unit\n");
    EXPECT_NE(run.out.find("1 units: 1 pass"), std::string::npos) << run.out;
    // Named, the same file is a unit, and an error.
    const ToolRun named = run_tool({"--report", "none", dir.file("lot/a.bin"), dir.file("lot/README.txt")});
    // Naming the file is a request to inspect it, so the same text now counts as a unit that
    // cannot be read.
    EXPECT_EQ(named.status, 1);
    EXPECT_NE(named.err.find(dir.file("lot/README.txt") + ": hex text line 1"), std::string::npos) << named.err;
}

// A link that leads nowhere is not passed over like a stray file: the lot would seem complete with
// one unit fewer. It must appear as a row and set the status to 1.
TEST(InspectLot, DanglingLinkIsAnErrorUnit)
{
    TempDir dir;
    mkdir(dir.file("lot").c_str(), 0755);
    write_bytes(dir.file("lot/a.bin"), sample(Maker::Qorin, 1));
    // symlink does not check its target, so the link can be made although gone.bin never exists.
    symlink("gone.bin", dir.file("lot/b.bin").c_str());
    const ToolRun run = run_tool({"--report", "none", "--jsonl", dir.file("lot.jsonl"), dir.file("lot")});
    EXPECT_EQ(run.status, 1);
    // The message names the target of the link, where a plain "No such file" for a name that is
    // visible in the folder would puzzle the reader.
    EXPECT_EQ(run.err, "zandrel-inspect: " + dir.file("lot/b.bin") +
                           ": is a symbolic link to 'gone.bin', which does not exist\n");
    const std::vector<json> rows = read_jsonl(dir.file("lot.jsonl"));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1]["file"], dir.file("lot/b.bin"));
    EXPECT_EQ(rows[1]["verdict"], "error");
}

// The same EEPROM as a raw image and as a hex dump: one image, two files.
TEST(InspectLot, UnitsWithTheSameImageAreNamedAsDuplicates)
{
    // a.bin and a.hex hold the same image in two formats, c.bin a different one, so both a hit and
    // a miss are covered.
    TempDir dir;
    write_bytes(dir.file("a.bin"), sample(Maker::Qorin, 1));
    write_text(dir.file("a.hex"), plain_hex(sample(Maker::Qorin, 1)));
    write_bytes(dir.file("c.bin"), sample(Maker::Velta, 1));
    const ToolRun run = run_tool({"--report", "summary", "--jsonl", dir.file("lot.jsonl"), "--csv", dir.file("lot.csv"),
                                  dir.file("a.bin"), dir.file("a.hex"), dir.file("c.bin")});
    EXPECT_EQ(run.status, 0) << run.err;
    const std::vector<json> rows = read_jsonl(dir.file("lot.jsonl"));
    ASSERT_EQ(rows.size(), 3u);
    // sha256 is taken over the file as stored, so the raw and the hex form differ; image_sha256 is
    // taken over the decoded bytes, so they agree. Duplicates have to be found by the second.
    EXPECT_NE(rows[0]["sha256"], rows[1]["sha256"]);
    EXPECT_EQ(rows[0]["image_sha256"], rows[1]["image_sha256"]);
    EXPECT_NE(rows[0]["image_sha256"], rows[2]["image_sha256"]);
    // The first unit with an image is the original and has null here; only later ones refer back
    // to it.
    EXPECT_TRUE(rows[0]["duplicate_of"].is_null());
    EXPECT_EQ(rows[1]["duplicate_of"], dir.file("a.bin"));
    EXPECT_TRUE(rows[2]["duplicate_of"].is_null());
    // The duplicate is a warning and not a failure: the run above still ended with status 0.
    EXPECT_NE(rows[1]["warnings"].get<std::string>().find("the same EEPROM image as " + dir.file("a.bin")),
              std::string::npos);
    const std::string csv = text_of(read_bytes(dir.file("lot.csv")));
    // Pins the names and the order of the leading columns, since readers of the CSV may go by
    // position.
    EXPECT_EQ(csv.rfind("schema_version,tool_version,file,sha256,image_sha256,duplicate_of,", 0), 0u) << csv;
    EXPECT_NE(csv.find("," + dir.file("a.bin") + ","), std::string::npos);
    EXPECT_NE(run.out.find("1 unit repeats the image of an earlier one (duplicate_of): " + dir.file("a.hex") + " = " +
                           dir.file("a.bin")),
              std::string::npos)
        << run.out;
}

// A list names files: "-" in it is the file of that name, and a file that
// is no list ends the run with its line instead of filling memory.
TEST(InspectLot, ListLinesAreFileNamesOfBoundedLength)
{
    static const struct {
        const char* name;
        std::string list; // "" for /dev/zero
        const char* error;
    } kCases[] = {
        {"'-' is a file name", "-\n", "./-: cannot open: No such file or directory"},
        {"a line beyond the bound", std::string(70000, 'a') + "\n",
         "line 1 is longer than 65536 bytes: this is no list of file names, one a line"},
        {"NUL-separated names", std::string("a.bin\0b.bin\0", 12),
         "line 1 holds a NUL byte: the list names one file a line (find -print, not -print0)"},
        {"/dev/zero", "", "line 1 holds a NUL byte"},
        // The bound itself, one byte past it, and the line counted among
        // empty and CRLF lines.
        {"a line at the bound", std::string(65536, 'a') + "\n", "cannot open: File name too long"},
        {"a line at the bound, the list's last", std::string(65536, 'a'), "cannot open: File name too long"},
        {"a line one byte beyond the bound", std::string(65537, 'a'), "line 1 is longer than 65536 bytes"},
        {"a later line beyond the bound", "\r\n\n" + std::string(65537, 'a') + "\n", "line 3 is longer than 65536 bytes"},
        {"the last line without a line feed", "\r\n\nmissing.bin", "missing.bin: cannot open: No such file"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        write_text(dir.file("list"), c.list);
        // Standard input holds an image, which a '-' must not read.
        write_bytes(dir.file("stdin.bin"), sample(Maker::Qorin, 1));
        // Hands the tool a valid image on standard input. Were "-" in the list read as standard
        // input, that case would pass with status 0 instead of failing to open ./-.
        ToolIo io;
        io.stdin_path = dir.file("stdin.bin");
        // /dev/zero never ends and holds no line feed, so a reader that waited for the end of the
        // line would not return. The case expects it to stop at the NUL.
        const std::string list = c.list.empty() ? "/dev/zero" : dir.file("list");
        const ToolRun run = run_tool({"--report", "none", "--files-from", list}, io);
        EXPECT_EQ(run.status, 1);
        // A search and not a prefix test, because some messages begin with the list's name and
        // others with the unit's.
        EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
    }
}

// [image] bytes: every image must be the part's size, in any format.
TEST(InspectLot, ImageSizeFromTheLimitsIsCheckedInEveryFormat)
{
    // First asks for a size neither image has, then for the one both have, with the same two
    // files, so only the limit changes the outcome.
    TempDir dir;
    write_text(dir.file("limits.toml"), "[image]\nbytes = 16384\n");
    write_bytes(dir.file("a.bin"), sample(Maker::Qorin, 1));
    // As text this file has 16384 digits and 274 line feeds, 16658 bytes, yet the message must say
    // 8192: the size that counts is that of the decoded image.
    write_text(dir.file("a.hex"), plain_hex(sample(Maker::Qorin, 1)));
    const ToolRun run =
        run_tool({"--limits", dir.file("limits.toml"), "--report", "none", dir.file("a.bin"), dir.file("a.hex")});
    EXPECT_EQ(run.status, 1);
    // The whole of standard error: one line for each unit, in input order, alike but for the name
    // and the format.
    EXPECT_EQ(run.err, "zandrel-inspect: " + dir.file("a.bin") +
                           ": image is 8192 bytes long (raw binary), not the 16384 bytes of the part ([image] bytes of "
                           "the limits)\nzandrel-inspect: " +
                           dir.file("a.hex") +
                           ": image is 8192 bytes long (hex text), not the 16384 bytes of the part ([image] bytes of "
                           "the limits)\n");
    // Replaces the limits file between the runs; the images stay as they are.
    write_text(dir.file("limits.toml"), "[image]\nbytes = 8192\n");
    EXPECT_EQ(run_tool({"--limits", dir.file("limits.toml"), "--report", "none", dir.file("a.bin"), dir.file("a.hex")})
                  .status,
              0);
}

// Asks for standard input twice, once as the list and once as an image. Whichever came second
// would find it used up, so the tool refuses with a message instead.
TEST(InspectLot, StandardInputIsReadOnce)
{
    const ToolRun run = run_tool({"--files-from", "-", "-"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("standard input can be read only once"), std::string::npos) << run.err;
}

// Runs the same inputs with one worker and with four and compares the output byte for byte. With
// several workers units may finish in any order, so equal outputs mean the results were put back
// in order before they were written.
TEST(InspectLot, WorkersKeepTheInputOrder)
{
    TempDir dir;
    std::vector<std::string> files;
    // Seeds divisible by 3 are VELTA, the others QORIN, so the makers alternate within the lot.
    for (uint32_t seed = 1; seed <= 16; ++seed) {
        files.push_back(dir.file("u" + std::to_string(seed) + ".bin"));
        write_bytes(files.back(), sample(seed % 3 ? Maker::Qorin : Maker::Velta, seed));
    }
    // The sixth input does not exist, so an error unit, which takes another path than a good one,
    // also has to keep its place. That makes 17 units.
    files.insert(files.begin() + 5, dir.file("missing.bin"));
    // The text reports, then the CSV on standard output.
    for (const std::vector<std::string>& extra : {std::vector<std::string>{}, std::vector<std::string>{"--csv", "-"}}) {
        // One output per worker count, filled in the order of the loop below: index 0 for one
        // worker, index 1 for four.
        std::string outputs[2];
        int i = 0;
        for (const char* jobs : {"1", "4"}) {
            // The options are put in front of the files; extra is either empty or sends the CSV to
            // standard output.
            std::vector<std::string> args = {"-j", jobs};
            args.insert(args.end(), extra.begin(), extra.end());
            args.insert(args.end(), files.begin(), files.end());
            const ToolRun run = run_tool(args);
            EXPECT_EQ(run.status, 1);
            outputs[i++] = run.out;
        }
        EXPECT_EQ(outputs[0], outputs[1]);
        if (!extra.empty()) {
            // The header and 17 rows. The count also shows that the text reports give way when the
            // CSV takes standard output.
            EXPECT_EQ(line_count(outputs[1]), 18u);
        }
    }
}

// Whether the maker id or the host's actuator name identified a module is
// read from the host's answers to that one unit's operations; units with
// unknown ids among known ones on several workers must not borrow another
// worker's questions.
TEST(InspectLot, WorkersTellEachUnitsIdentificationApart)
{
    // Units that the maker id identifies alternate with units that only the actuator name can, and
    // four workers share them, so both kinds are likely in progress at the same time.
    TempDir dir;
    std::vector<std::string> args = {"-j", "4", "--actuator", "ak7345", "--json", "-"};
    for (uint32_t seed = 1; seed <= 24; ++seed) {
        std::vector<uint8_t> image = sample(Maker::Qorin, seed);
        // Even seeds get an id the host does not know, which leaves the actuator name given by
        // --actuator to decide.
        if (seed % 2 == 0)
            image[EEPROM_MAKER_ID_OFFSET] = 0x12; // none of the five known ids
        args.push_back(dir.file("u" + std::to_string(seed) + ".bin"));
        write_bytes(args.back(), image);
    }
    const ToolRun run = run_tool(args);
    ASSERT_EQ(run.status, 0) << run.err;
    // Parses all of standard output, so the document must be the only thing written there.
    const json document = json::parse(run.out);
    ASSERT_EQ(document["units"].size(), 24u);
    for (const json& unit : document["units"]) {
        const std::string file = unit["file"];
        // Reads the seed back from the name: the last 'u' in ".../u12.bin" is followed by 12, and
        // stoi stops at the dot. It has to be the last one, as the folder's path may contain a 'u'
        // too.
        const int seed = std::stoi(file.substr(file.rfind('u') + 1));
        SCOPED_TRACE(file);
        EXPECT_EQ(unit["module"]["decided_by"], seed % 2 == 0 ? "actuator name" : "maker id");
    }
}

// Mixes ten units of each maker and changes a single one, q4.bin, by an amount that breaks no
// limit. It can only be found by comparing it with other units, and its own maker's are the right
// ones: the two makers' normal values may lie apart.
TEST(InspectLot, OutliersComeFromTheSpreadOfTheMakersOwnUnits)
{
    TempDir dir;
    std::vector<std::string> args = {"--report", "summary", "--json", dir.file("lot.json")};
    for (uint32_t seed = 1; seed <= 10; ++seed)
        for (Maker maker : {Maker::Qorin, Maker::Velta}) {
            std::vector<uint8_t> image = sample(maker, seed);
            const std::string name = std::string(maker == Maker::Qorin ? "q" : "v") + std::to_string(seed) + ".bin";
            // Planted: 12 % more red than the sample, within every limit.
            if (maker == Maker::Qorin && seed == 4)
                set_le32(image, EEPROM_UNIT_WB1_OFFSET, zandrel::read_le32(&image[EEPROM_UNIT_WB1_OFFSET]) * 112 / 100);
            // Only the one word was changed, so every other figure of q4.bin still belongs to the
            // normal spread.
            write_bytes(dir.file(name), image);
            args.push_back(dir.file(name));
        }
    const ToolRun run = run_tool(args);
    // An outlier is a remark in the summary and not a failure, so the status stays 0.
    ASSERT_EQ(run.status, 0) << run.err;
    const json summary = json::parse(read_bytes(dir.file("lot.json")))["summary"];
    std::vector<std::string> flagged;
    // Cuts the folder and the slash off the path, which leaves entries such as "q4.bin wb_ratio1".
    for (const json& o : summary["outliers"])
        flagged.push_back(o["file"].get<std::string>().substr(dir.path().size() + 1) + " " + o["figure"].get<std::string>());
    // Keeps only what was flagged for the planted unit. Chance outliers among the other samples
    // are allowed and not checked.
    std::vector<std::string> planted;
    for (const std::string& f : flagged)
        if (f.rfind("q4.bin ", 0) == 0)
            planted.push_back(f);
    // Both figures derived from the changed word are flagged and nothing else of that unit. The
    // order is that of the summary.
    EXPECT_EQ(planted, (std::vector<std::string>{"q4.bin wb_ratio1", "q4.bin wb_unit_over_golden1"}));
    EXPECT_NE(run.out.find(dir.file("q4.bin") + ": wb_ratio1 "), std::string::npos) << run.out;
    EXPECT_EQ(summary["makers"], json({{"MODULE_QORIN", 10}, {"MODULE_VELTA", 10}}));
}

// A limits file and its effect on one QORIN sample. What message is compared with depends on
// status: for 2 it is the start of the error about the file, otherwise the complete failed_limits
// column, empty for a pass.
struct LimitsCase {
    const char* name;
    std::string toml;
    // 0 when the sample passes, 3 when it breaks a limit, 2 when the limits file itself is
    // refused.
    int status;
    const char* message; // on standard error after the file's name, or the failed limit in the row
};

const LimitsCase kLimits[] = {
    {"tightened: the sample fails", "[figures.wb_ratio1]\nmax = 0.5\nreason = \"tight\"\n", 3,
     "wb_ratio1 0.5761 above 0.5"},
    {"an empty file: the built-in limits, which the sample passes", "", 0, ""},
    {"a kind that is not required", "[required]\nkinds = [\"MODULE_VELTA\"]\n", 3,
     "kind MODULE_QORIN is not one required"},
    {"unknown figure", "[figures.wb_ratio9]\nmin = 1\n", 2, "line 1: [figures.wb_ratio9] is not a per-unit figure"},
    {"min above max", "[figures.wb_ratio1]\nmin = 2\nmax = 1\n", 2, "line 1: [figures.wb_ratio1] min 2 is above max 1"},
    {"unknown key", "[figures.wb_ratio1]\nminimum = 2\n", 2, "line 2: [figures.wb_ratio1] unknown key 'minimum'"},
    {"unknown section", "[limit]\n", 2, "line 1: unknown section [limit]"},
    {"unknown item", "[required]\nitems = [\"awb\"]\n", 2, "line 2: [required] items: 'awb' is not af, wb or lsc"},
    {"k not above 0", "[outliers]\nmad_k = 0\n", 2, "line 2: [outliers] mad_k must be a finite number above 0"},
    {"channel names", "[channels]\nnames = [\"R\", \"Gr\", \"Gb\", \"B\"]\n", 0, ""},
    {"three channel names", "[channels]\nnames = [\"R\", \"G\", \"B\"]\n", 2,
     "line 2: [channels] names must name all 4 planes, in EEPROM order"},
    {"an empty channel name", "[channels]\nnames = [\"R\", \"\", \"Gb\", \"B\"]\n", 2,
     "line 2: [channels] names: a plane's name is empty"},
    // Typing errors outside [figures.NAME], each of which once passed in
    // silence (a misspelt items let a unit without white balance pass).
    {"items misspelt", "[required]\nitem = [\"af\"]\n", 2, "line 2: [required] unknown key 'item' (expected kinds, items)"},
    {"mad_k misspelt", "# k\n[outliers]\nmadk = 3\n", 2, "line 3: [outliers] unknown key 'madk' (expected mad_k)"},
    {"names misspelt", "[channels]\nname = [\"R\"]\n", 2, "line 2: [channels] unknown key 'name' (expected names)"},
    {"figures a value", "figures = 1\n", 2, "line 1: figures must be a section"},
    {"required a value", "\nrequired = 1\n", 2, "line 2: required must be a section"},
    {"an array of outlier tables", "[[outliers]]\nmad_k = 2\n", 2, "line 1: outliers must be a section"},
    {"a figure a value", "[figures]\nwb_ratio1 = 3\n", 2, "line 2: figures.wb_ratio1 must be a section"},
    {"k infinite", "[outliers]\nmad_k = inf\n", 2, "line 2: [outliers] mad_k must be a finite number above 0"},
    {"k a string", "[outliers]\nmad_k = \"5\"\n", 2, "line 2: [outliers] mad_k must be a finite number above 0"},
    {"a bound a string", "[figures.wb_ratio1]\nmin = \"0.3\"\n", 2, "line 2: [figures.wb_ratio1] min must be a number"},
    {"a bound not a number", "[figures.wb_ratio1]\nmax = nan\n", 2, "line 2: [figures.wb_ratio1] max must be a number"},
    {"a reason not text", "[figures.wb_ratio1]\nreason = 3\n", 2, "line 2: [figures.wb_ratio1] reason must be a string"},
    {"kinds not a list", "[required]\nkinds = \"MODULE_QORIN\"\n", 2,
     "line 2: [required] kinds must be an array of strings"},
    {"a kind unknown", "[required]\nkinds = [\"MODULE_QORIN\", \"QORIN\"]\n", 2,
     "line 2: [required] kinds: 'QORIN' is not MODULE_QORIN, MODULE_VELTA or MODULE_NOT_SUPPORTED"},
    {"the part's size", "[image]\nbytes = 8192\n", 0, ""},
    {"a part smaller than the plug-in reads", "[image]\nbytes = 4096\n", 2,
     "line 2: [image] bytes, the size of the part, must be an integer from 4288 to 16777216"},
    {"the part's size not an integer", "[image]\nbytes = 8192.0\n", 2, "line 2: [image] bytes, the size of the part"},
    {"a misspelt key of [image]", "[image]\nbyte = 8192\n", 2, "line 2: [image] unknown key 'byte' (expected bytes)"},
};

// Takes the same sample through every limits file. A refused file is checked by its message and by
// the absence of outputs, an accepted one by the row it leads to.
TEST(InspectLot, LimitsFileDecidesTheVerdict)
{
    for (const LimitsCase& c : kLimits) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        write_text(dir.file("limits.toml"), c.toml);
        const ToolRun run = run_tool({"--limits", dir.file("limits.toml"), "--report", "none", "--jsonl",
                                      dir.file("lot.jsonl"), sample_path("qorin.bin")});
        EXPECT_EQ(run.status, c.status) << run.err;
        if (c.status == 2) {
            // The prefix test lets the table quote only the start of long messages; the line count
            // after it makes sure that just one error is reported.
            EXPECT_EQ(run.err.rfind("zandrel-inspect: " + dir.file("limits.toml") + ": " + c.message, 0), 0u) << run.err;
            EXPECT_EQ(line_count(run.err), 1u);
            // The run must stop before it creates lot.jsonl, so that a mistake in the limits
            // leaves no half-made output behind.
            EXPECT_EQ(dir.contents(), std::vector<std::string>{"limits.toml"});
            continue;
        }
        const std::vector<json> rows = read_jsonl(dir.file("lot.jsonl"));
        ASSERT_EQ(rows.size(), 1u);
        // Equality, not a search: a further failed limit that the case does not mention would fail
        // here.
        EXPECT_EQ(rows[0]["failed_limits"], c.message);
    }
}

// A copy whose maker id the host does not know. Without a known maker its kind is
// MODULE_NOT_SUPPORTED and af, wb and lsc are not offered, so it breaks the built-in [required]
// section.
std::vector<uint8_t> unknown_maker(std::vector<uint8_t> image)
{
    image[EEPROM_MAKER_ID_OFFSET] = 0x12;
    return image;
}

// A unit, an optional limits file and the limits that must or must not be reported as broken.
// Unlike LimitsCase it also tells whether the built-in limits are switched off.
struct LaidLimitsCase {
    const char* name;
    // Null and "" differ: an empty file is still passed with --limits and still named among the
    // sources.
    const char* toml; // null: no --limits
    bool no_defaults;
    std::vector<uint8_t> image;
    int status;
    const char* failed;     // a part of the row's failed_limits ("" for none)
    const char* not_failed; // what must not be among them ("" for nothing)
    const char* sources;    // the limits column, "@" for the test's folder
};

// A limits file is laid over the built-in limits: what it does not name
// stays in force.
TEST(InspectLot, BuiltInLimitsStayUnderALimitsFile)
{
    // Two images cover the two parts of the built-in limits: stranger breaks [required], erased
    // breaks the figure limits.
    const std::vector<uint8_t> stranger = unknown_maker(sample(Maker::Qorin, 1));
    const std::vector<uint8_t> erased = erased_lens_shading(sample(Maker::Qorin, 1));
    // Where a limit is loosened, a neighbour shows that the rest still holds: with
    // unit_falloff_ch0 at a minimum of 0.5 the measured 1.0000 passes, while channel 1 still fails
    // against 1.3. With --no-default-limits this turns round: the file's limit on channel 0 fails,
    // and channel 1 must not be mentioned.
    const LaidLimitsCase cases[] = {
        {"an empty file keeps [required]", "", false, stranger, 3, "kind MODULE_NOT_SUPPORTED is not one required", "",
         "built-in default limits + @/limits.toml"},
        {"one figure named keeps [required]", "[figures.wb_ratio1]\nmax = 1.0\n", false, stranger, 3,
         "item lsc is not offered", "", "built-in default limits + @/limits.toml"},
        {"one figure named keeps the other figures", "[figures.wb_ratio1]\nmax = 1.0\n", false, erased, 3,
         "unit_falloff_ch0 1.0000 below 1.3", "", "built-in default limits + @/limits.toml"},
        {"a figure named replaces its limit whole", "[figures.unit_falloff_ch0]\nmin = 0.5\n", false, erased, 3,
         "unit_falloff_ch1 1.0000 below 1.3", "unit_falloff_ch0", "built-in default limits + @/limits.toml"},
        {"an empty figure lifts its limit", "[figures.unit_falloff_ch0]\n", false, erased, 3,
         "unit_falloff_ch1 1.0000 below 1.3", "unit_falloff_ch0", "built-in default limits + @/limits.toml"},
        {"kinds replaced, items kept", "[required]\nkinds = [\"MODULE_NOT_SUPPORTED\"]\n", false, stranger, 3,
         "item af is not offered", "kind ", "built-in default limits + @/limits.toml"},
        {"no default limits and no file: nothing to fail", nullptr, true, stranger, 0, "", "", "none"},
        {"no default limits: the file alone", "[figures.unit_falloff_ch0]\nmin = 1.3\n", true, erased, 3,
         "unit_falloff_ch0 1.0000 below 1.3", "unit_falloff_ch1", "@/limits.toml"},
    };
    for (const LaidLimitsCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        write_bytes(dir.file("unit.bin"), c.image);
        std::vector<std::string> args = {"--report", "none", "--jsonl", dir.file("lot.jsonl"), dir.file("unit.bin")};
        if (c.toml != nullptr) {
            write_text(dir.file("limits.toml"), c.toml);
            // Options are inserted in front of those already there, ahead of the unit's path.
            args.insert(args.begin(), {"--limits", dir.file("limits.toml")});
        }
        if (c.no_defaults)
            args.insert(args.begin(), "--no-default-limits");
        const ToolRun run = run_tool(args);
        EXPECT_EQ(run.status, c.status) << run.err;
        const std::vector<json> rows = read_jsonl(dir.file("lot.jsonl"));
        ASSERT_EQ(rows.size(), 1u);
        const std::string failed = rows[0]["failed_limits"].get<std::string>();
        // An empty fragment is found in any string, so for the case that passes this line checks
        // nothing and the status above does the work.
        EXPECT_NE(failed.find(c.failed), std::string::npos) << failed;
        // Needed for the same reason the other way round: a search for "" always succeeds and
        // would fail every case that rules nothing out.
        if (*c.not_failed != '\0') {
            EXPECT_EQ(failed.find(c.not_failed), std::string::npos) << failed;
        }
        // The sources are listed in the order in which they are laid, the built-in limits first,
        // and "none" when there are none at all.
        EXPECT_EQ(rows[0]["limits"], expand(c.sources, dir));
    }
}

// A unit's page shows its warnings and the plug-in's log lines whichever
// colours its heatmaps take: with the lot's, the pages are drawn at the
// end, and still show all of them.
TEST(InspectLot, UnitPagesKeepWarningsAndLogOnTheLotsColours)
{
    // Draws the same three units twice, once with --scale unit and once with --scale lot, and
    // requires the warnings and log of each page to be the same text in both.
    TempDir dir;
    write_bytes(dir.file("again.bin"), read_bytes(sample_path("qorin.bin"))); // a duplicate: a warning
    // The part of a page from its warnings to the end of its log.
    auto warnings_and_log = [](const std::string& page) {
        // When the heading is not found, from is npos and the next search, starting there, finds
        // nothing either.
        const size_t from = page.find("<h2>Warnings");
        const size_t to = page.find("</pre>", from);
        // Tests for npos before the cut, because substr throws when it starts past the end. A page
        // without the part gives an empty string, which the check for "Plug-in log (" then
        // reports.
        return from == std::string::npos || to == std::string::npos ? std::string() : page.substr(from, to - from);
    };
    static const char* const kUnits[] = {"qorin.bin", "velta.bin", "again.bin"};
    // Filled during the first pass, the one with the units' own scale, and read during the second.
    std::map<std::string, std::string> on_own_colours;
    for (const char* scale : {"unit", "lot"}) {
        SCOPED_TRACE(scale);
        // A folder for each scale, so the second run cannot leave the pages of the first to be
        // read again.
        const std::string html = dir.file(std::string("html-") + scale);
        const ToolRun run = run_tool({"--report", "none", "--scale", scale, "--html", html, sample_path("qorin.bin"),
                                      sample_path("velta.bin"), dir.file("again.bin")});
        ASSERT_EQ(run.status, 0) << run.err;
        for (const char* unit : kUnits) {
            SCOPED_TRACE(unit);
            const std::string part =
                warnings_and_log(text_of(read_bytes(html + "/units/000/" + std::string(unit) + ".html")));
            EXPECT_NE(part.find("Plug-in log ("), std::string::npos);
            // Equal pages would prove little if both logs were empty, so the log must have at
            // least one line.
            EXPECT_EQ(part.find("Plug-in log (0 lines)"), std::string::npos) << part;
            if (std::string(unit) == "again.bin") {
                EXPECT_NE(part.find("Warnings (1)"), std::string::npos) << part;
                EXPECT_NE(part.find("the same EEPROM image as"), std::string::npos) << part;
            }
            // The first scale stores the part and the second compares with it, so "unit" has to
            // come first for the stored text to be the one meant.
            if (on_own_colours.count(unit))
                EXPECT_EQ(part, on_own_colours[unit]);
            else
                on_own_colours[unit] = part;
        }
    }
}

// Every output names the limits in force: their sources and the SHA-256 of
// the limits themselves, so that two runs judged alike say so whatever
// their files looked like.
TEST(InspectLot, EveryOutputNamesTheLimitsInForce)
{
    // Runs two samples with every kind of output and takes the hash from the first row as the one
    // all the others must repeat.
    TempDir dir;
    // A bound that both samples keep: the file changes the limits in force without making a unit
    // fail.
    write_text(dir.file("limits.toml"), "[figures.wb_ratio1]\nmax = 1.1\n");
    const ToolRun run = run_tool({"--limits", dir.file("limits.toml"), "--report", "summary", "--csv", dir.file("lot.csv"),
                                  "--jsonl", dir.file("lot.jsonl"), "--json", dir.file("lot.json"), "--html",
                                  dir.file("html"), "--detail", dir.file("detail"), sample_path("qorin.bin"),
                                  sample_path("velta.bin")});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<json> rows = read_jsonl(dir.file("lot.jsonl"));
    ASSERT_EQ(rows.size(), 2u);
    const std::string sources = "built-in default limits + " + dir.file("limits.toml");
    const std::string hash = rows[0]["limits_sha256"].get<std::string>();
    EXPECT_EQ(hash.size(), 64u);
    // Only lower-case hex digits. Together with the length of 64 this is the usual written form of
    // a SHA-256.
    EXPECT_EQ(hash.find_first_not_of("0123456789abcdef"), std::string::npos) << hash;
    for (const json& row : rows) {
        EXPECT_EQ(row["limits"], sources);
        EXPECT_EQ(row["limits_sha256"], hash);
    }
    const std::string csv = text_of(read_bytes(dir.file("lot.csv")));
    // Looks only at the header line, up to the first line feed, and pins the place of the two
    // columns: after items and before the first figure.
    EXPECT_NE(csv.substr(0, csv.find('\n')).find(",items,limits,limits_sha256,wb_ratio1,"), std::string::npos) << csv;
    EXPECT_NE(csv.find("," + sources + "," + hash + ","), std::string::npos) << csv;
    EXPECT_NE(run.out.find("  limits: " + sources + ", sha256 " + hash + "\n"), std::string::npos) << run.out;
    const json document = json::parse(read_bytes(dir.file("lot.json")));
    // Compares the whole object, so neither key may be missing and no other may be added.
    EXPECT_EQ(document["limits"], json({{"sources", sources}, {"sha256", hash}}));
    // A unit's detail file carries the same object, so it still tells what it was judged by when
    // it is passed on without the lot.
    EXPECT_EQ(json::parse(read_bytes(dir.file("detail/000002-velta.json")))["limits"], document["limits"]);
    const std::string index = text_of(read_bytes(dir.file("html/index.html")));
    EXPECT_NE(index.find("<h1>zandrel-inspect lot report: 2 units, mode 4208x3120, crc_flags 0x1E, limits: " + sources +
                         ", sha256 " + hash + "</h1>"),
              std::string::npos);

    // One unit has no summary: its report names the limits after its verdict.
    const ToolRun one = run_tool({"--limits", dir.file("limits.toml"), sample_path("velta.bin")});
    // The limits make no difference to the verdict here; the run is for the text report of a
    // single unit.
    ASSERT_EQ(one.status, 0) << one.err;
    EXPECT_NE(one.out.find("verdict        pass\nlimits         " + sources + ", sha256 " + hash + "\n"),
              std::string::npos)
        << one.out;
}

// The hash is of the limits in force, not of the files' text.
TEST(InspectLot, LimitsHashFollowsTheLimitsNotTheirText)
{
    // The first entry has to stay first: its hash, from the built-in limits alone, is what all the
    // others are compared with. 1023.0 equals 1023 and comments do not count, whereas a changed
    // reason does. The order of the kinds is ignored, but that of the items is not, as it sets the
    // order of the failed limits.
    static const struct {
        const char* name;
        const char* toml; // null: no --limits
        bool same;        // as the built-in limits alone
    } kCases[] = {
        {"no file", nullptr, true},
        {"an empty file", "", true},
        {"a built-in limit restated, comments and another number form",
         "# as built in\n[figures.infinity_pos1]\nmax = 1023.0\nmin = 1\n"
         "reason = \"a 10-bit actuator code; 0 means not calibrated\"\n",
         true},
        {"a bound moved", "[figures.infinity_pos1]\nmin = 2\nmax = 1023\n"
                          "reason = \"a 10-bit actuator code; 0 means not calibrated\"\n",
         false},
        {"a reason changed", "[figures.infinity_pos1]\nmin = 1\nmax = 1023\nreason = \"other\"\n", false},
        {"another k", "[outliers]\nmad_k = 6\n", false},
        {"the kinds in another order", "[required]\nkinds = [\"MODULE_VELTA\", \"MODULE_QORIN\"]\n", true},
        {"a kind fewer", "[required]\nkinds = [\"MODULE_QORIN\"]\n", false},
        {"the items in another order, as the failed limits will be", "[required]\nitems = [\"wb\", \"af\", \"lsc\"]\n",
         false},
    };
    // Empty only until the first case has run.
    std::string built_in;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::vector<std::string> args = {"--report", "none", "--jsonl", dir.file("lot.jsonl"), sample_path("qorin.bin")};
        // A null means no --limits at all; the empty string still makes a file, which must not
        // change the hash.
        if (c.toml != nullptr) {
            write_text(dir.file("limits.toml"), c.toml);
            args.insert(args.begin(), {"--limits", dir.file("limits.toml")});
        }
        const ToolRun run = run_tool(args);
        ASSERT_EQ(run.status, 0) << run.err;
        const std::string hash = read_jsonl(dir.file("lot.jsonl"))[0]["limits_sha256"].get<std::string>();
        if (built_in.empty())
            built_in = hash;
        // Works both ways: limits that mean the same must hash alike, and limits that differ must
        // not.
        EXPECT_EQ(hash == built_in, c.same) << hash;
    }
}

// The limits file names the planes; every picture then uses those names.
TEST(InspectLot, LimitsFileNamesTheChannelsOfThePictures)
{
    // Uses the SVG files because their labels are plain text that can be searched.
    TempDir dir;
    write_text(dir.file("limits.toml"), "[channels]\nnames = [\"R\", \"Gr\", \"Gb\", \"B\"]\n");
    const ToolRun run = run_tool({"--limits", dir.file("limits.toml"), "--report", "none", "--svg", dir.file("svg"),
                                  sample_path("qorin.bin")});
    // Names are only labels: the sample must pass just as it does without them.
    ASSERT_EQ(run.status, 0) << run.err;
    for (const char* view : {"unit-mesh", "ratio", "profile"}) {
        SCOPED_TRACE(view);
        const std::vector<uint8_t> bytes = read_bytes(dir.file(std::string("svg/qorin.bin-") + view + ".svg"));
        const std::string svg(bytes.begin(), bytes.end());
        // A heatmap's panel title is the name alone, a profile's legend
        // "<name> unit" and "<name> golden".
        for (const std::string name : {"R", "Gr", "Gb", "B"})
            EXPECT_TRUE(svg.find(">" + name + "<") != std::string::npos ||
                        svg.find(">" + name + " unit<") != std::string::npos)
                << name;
        // No label may still begin with the numbered name of a plane, so the given names replace
        // it and are not just added beside it.
        EXPECT_EQ(svg.find(">ch1"), std::string::npos);
    }
}

// The lot's outputs are written unit by unit: the JSON document still
// reads as one, in input order, with the summary and the lot's pictures;
// the ratio spread is of the passing units alone (a failing unit is far
// off by its nature).
TEST(InspectLot, StreamedDocumentAndLotPicturesOfThePassingUnits)
{
    // Four inputs on three workers cover a pass, a failure, an error and a repeat of the first
    // image. The output must look the same as if it had been put together at the end of the run.
    TempDir dir;
    // The QORIN sample with 0.5761 stays below 0.578 and the VELTA sample lies above it, so one
    // limit splits the two.
    write_text(dir.file("limits.toml"), "[figures.wb_ratio1]\nmax = 0.578\nreason = \"between the samples\"\n");
    write_bytes(dir.file("short.bin"), std::vector<uint8_t>(100, 0));
    const ToolRun run = run_tool({"--limits", dir.file("limits.toml"), "--report", "none", "-j", "3", "--svg",
                                  dir.file("svg"), "--json", dir.file("lot.json"), sample_path("qorin.bin"),
                                  sample_path("velta.bin"), dir.file("short.bin"), sample_path("qorin.bin")});
    ASSERT_EQ(run.status, 1) << run.err;
    const json doc = json::parse(text_of(read_bytes(dir.file("lot.json"))));
    ASSERT_EQ(doc["units"].size(), 4u);
    // In input order, with the number of pictures each unit must have: 5 for a unit that was read,
    // whether it passed or failed, and none for short.bin, whose image was never decoded.
    static const struct {
        const char* file;
        const char* verdict;
        size_t pictures;
    } kUnits[] = {{"qorin.bin", "pass", 5}, {"velta.bin", "fail", 5}, {"short.bin", "error", 0}, {"qorin.bin", "pass", 5}};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const std::string file = doc["units"][i]["file"];
        // Compares the name after the last slash, since the samples and short.bin lie in different
        // folders.
        EXPECT_EQ(file.substr(file.find_last_of('/') + 1), kUnits[i].file);
        EXPECT_EQ(doc["units"][i]["verdict"], kUnits[i].verdict);
        // The default, an empty array, covers a unit that has no pictures key at all.
        EXPECT_EQ(doc["units"][i].value("pictures", json::array()).size(), kUnits[i].pictures);
    }
    // The second qorin.bin has pictures of its own, and says whose image it repeats.
    EXPECT_EQ(doc["units"][3]["pictures"][0]["file"], dir.file("svg/qorin.bin-2-unit-mesh.svg"));
    EXPECT_NE(doc["units"][3]["warnings"].dump().find("the same EEPROM image as"), std::string::npos);
    // The warning belongs to the repeat alone; the first unit with the image has none.
    EXPECT_EQ(doc["units"][0]["warnings"].dump().find("the same EEPROM image as"), std::string::npos);
    // The summary counts the error unit too, not only the three that were read.
    EXPECT_EQ(doc["summary"]["units"], 4);
    // Checked first because the loop below would pass without testing anything if the list were
    // empty.
    ASSERT_FALSE(doc["lot_pictures"].empty());
    for (const json& p : doc["lot_pictures"])
        EXPECT_EQ(access(p["file"].get<std::string>().c_str(), F_OK), 0) << p["file"];
    const std::string spread = text_of(read_bytes(dir.file("svg/lot-ratio-spread.svg")));
    // Two of the four: both qorin.bin units pass, and the repeat counts again, while the failing
    // and the unreadable one are left out.
    EXPECT_NE(spread.find("2 passing units;"), std::string::npos);

    // A folder whose first file is passed over: the document still reads.
    mkdir(dir.file("lot").c_str(), 0755);
    write_text(dir.file("lot/0-readme.txt"), "units of the lot\n");
    write_bytes(dir.file("lot/velta.bin"), read_bytes(sample_path("velta.bin")));
    const ToolRun folder = run_tool({"--report", "none", "--json", dir.file("folder.json"), dir.file("lot")});
    ASSERT_EQ(folder.status, 0) << folder.err;
    const json one = json::parse(text_of(read_bytes(dir.file("folder.json"))));
    // The passed-over text file comes first in sorted order, so the document has to begin properly
    // although the first candidate gives no unit.
    ASSERT_EQ(one["units"].size(), 1u);
    EXPECT_EQ(one["units"][0]["file"], dir.file("lot/velta.bin"));
}

// Compares the folder of detail files with the one large JSON document of the same run: what
// belongs to a unit is in its own file, and what belongs to the host is in a record that the units
// of a maker share.
TEST(InspectLot, DetailHoldsEachUnitAndTheHostRecordOnce)
{
    TempDir dir;
    const ToolRun run = run_tool({"--report", "none", "--detail", dir.file("detail"), "--json", dir.file("all.json"),
                                  sample_path("qorin.bin"), sample_path("velta.bin"), sample_path("qorin.bin")});
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::string> files = dir.contents();
    // Sorted on this side as well, so the comparison does not depend on the order in which the
    // folder is listed.
    std::sort(files.begin(), files.end());
    // Three units give three numbered files, but only two host records, as both QORIN units refer
    // to the same one. The number keeps the two qorin files apart.
    EXPECT_EQ(files, (std::vector<std::string>{"all.json", "detail", "detail/000001-qorin.json",
                                               "detail/000002-velta.json", "detail/000003-qorin.json",
                                               "detail/host-record-qorin.json", "detail/host-record-velta.json"}));
    const json all = json::parse(read_bytes(dir.file("all.json")));
    const std::vector<uint8_t> detail_bytes = read_bytes(dir.file("detail/000002-velta.json"));
    const json detail = json::parse(detail_bytes);
    // A bare file name: the record lies in the same folder, so the folder can be moved as a whole.
    EXPECT_EQ(detail["host_record"], "host-record-velta.json");
    EXPECT_EQ(detail["verdict"], "pass");
    // The unit's own tables are there, bit for bit as in the whole document.
    EXPECT_EQ(detail["lens_shading"]["ratio"], all["units"][1]["lens_shading"]["ratio"]);
    EXPECT_EQ(detail["lens_shading"]["rolloff_after"], all["units"][1]["lens_shading"]["rolloff_after"]);
    const json record = json::parse(read_bytes(dir.file("detail/host-record-velta.json")));
    // The rolloff tables from before the correction come from the host and not from the unit, so
    // the detail file leaves them to the record.
    EXPECT_EQ(record["rolloff_before"], all["units"][1]["lens_shading"]["rolloff_before"]);
    // Compact, without the host's tables: at most half of the unit's entry.
    EXPECT_LT(2 * detail_bytes.size(), all["units"][1].dump(1).size());
}

// A given record is filed as the given one whatever its file is called,
// even a name that reads like the built-in record's description (as the
// name was once read back from it).
TEST(InspectLot, GivenRecordIsFiledAsGivenWhateverItsName)
{
    // The last two names imitate descriptions of the built-in records. If the tool drew the
    // record's kind from such text, it would file them under a maker instead of as "given".
    static const char* const kNames[] = {"record.bin", "built in QORIN.bin",
                                         "built in, VELTA lens model: golden table and twelve rolloff tables"};
    // A VELTA record for a QORIN unit, so the given record is not simply the one the tool would
    // have picked for this unit.
    const std::vector<uint8_t> record = zandrel_host::make_lsc_record(Maker::Velta);
    for (const char* name : kNames) {
        SCOPED_TRACE(name);
        TempDir dir;
        write_bytes(dir.file(name), record);
        // Running inside the folder lets the record be passed by its bare name, so that exactly
        // this text is what the tool sees.
        ToolIo here;
        here.cwd = dir.path();
        const ToolRun run =
            run_tool({"--report", "none", "--lsc-record", name, "--detail", "detail", sample_path("qorin.bin")}, here);
        ASSERT_EQ(run.status, 0) << run.err;
        std::vector<std::string> files = dir.contents();
        // The record itself lies in the folder too, so its name is part of the expected list;
        // where it sorts depends on the name, hence both lists are sorted.
        std::vector<std::string> expected = {name, "detail", "detail/000001-qorin.json", "detail/host-record-given.json"};
        std::sort(files.begin(), files.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(files, expected);
        const json detail = json::parse(read_bytes(dir.file("detail/000001-qorin.json")));
        EXPECT_EQ(detail["host_record"], "host-record-given.json");
        const json given = json::parse(read_bytes(dir.file("detail/host-record-given.json")));
        // The text shown is the name as given plus the size, so the record can still be recognised
        // although its file is called "given".
        EXPECT_EQ(given["lsc_record"], std::string(name) + " (" + std::to_string(record.size()) + " bytes)");
    }
}

// One unit that passes, one that fails and one without a file, so each mode has something of every
// kind to show or to leave out.
TEST(InspectLot, ReportModesChooseWhatStandardOutputShows)
{
    TempDir dir;
    write_bytes(dir.file("erased.bin"), erased_lens_shading(sample(Maker::Qorin, 1)));
    const std::vector<std::string> units = {sample_path("qorin.bin"), dir.file("erased.bin"), dir.file("none.bin")};
    // Each flag says whether that part must be on standard output. bad_lines are the one-line
    // entries for units that did not pass; they appear only in the summary mode, as the full mode
    // has complete reports instead.
    static const struct {
        const char* mode;
        bool reports, summary, bad_lines;
    } kModes[] = {
        {"full", true, true, false},
        {"summary", false, true, true},
        {"none", false, false, false},
    };
    for (const auto& m : kModes) {
        SCOPED_TRACE(m.mode);
        std::vector<std::string> args = {"--report", m.mode};
        args.insert(args.end(), units.begin(), units.end());
        const ToolRun run = run_tool(args);
        EXPECT_EQ(run.status, 1);
        // The unreadable unit is reported on standard error in every mode, even with --report
        // none.
        EXPECT_EQ(line_count(run.err), 1u) << run.err;
        // Compares whether the text was found with the flag, so one line checks its presence in
        // one mode and its absence in another.
        EXPECT_EQ(run.out.find("== " + units[0] + " ==") != std::string::npos, m.reports);
        EXPECT_EQ(run.out.find("== Lot summary: 3 units: 1 pass, 1 fail, 1 error ==") != std::string::npos, m.summary);
        EXPECT_EQ(run.out.find(dir.file("erased.bin") + ": fail: unit_falloff_ch0") != std::string::npos, m.bad_lines)
            << run.out;
        EXPECT_EQ(run.out.find(units[0] + ": "), std::string::npos); // a unit that passed has no line
    }
}

TEST(InspectLot, ProgressLineOnlyOnATerminal)
{
    const std::vector<std::string> args = {sample_path("qorin.bin"), sample_path("velta.bin"), sample_path("qorin.bin")};
    // Standard error a file: no progress.
    EXPECT_EQ(run_tool(args).err, "");

    // Standard error a terminal: the line, rewritten in place, then cleared.
    std::vector<std::string> quiet_args = {"--report", "none"};
    // The quiet mode leaves the terminal to the progress line, so what is seen there is not mixed
    // with reports.
    quiet_args.insert(quiet_args.end(), args.begin(), args.end());
    const TerminalRun run = run_on_terminal(quiet_args, false);
    const std::string& seen = run.seen;
    EXPECT_EQ(run.status, 0);
    // The carriage return at the front is what rewrites the line in place. The count is of
    // finished units, and the total of 3 is known from the start.
    EXPECT_NE(seen.find("\r  1/3 units, "), std::string::npos) << seen;
    EXPECT_NE(seen.find(" units/s, "), std::string::npos);
    EXPECT_NE(seen.find(" s left"), std::string::npos);
    EXPECT_EQ(seen.back(), '\r'); // the line is blanked and the cursor back at its start
}

// Cuts the path and the id out of the version text and compares the id with what readelf finds in
// the plug-in at that very path, so an id that belongs to another file is noticed.
TEST(InspectLot, VersionNamesThePluginAndItsBuildId)
{
    const ToolRun run = run_tool({"--version"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.rfind("zandrel-inspect ", 0), 0u);
    // The leading line feed ties the search to the start of a line, so the same words inside a
    // path cannot match.
    const size_t plugin = run.out.find("\nplug-in ");
    const size_t id = run.out.find("\nbuild id ");
    // Both must be found before the arithmetic below, where npos would give offsets without
    // meaning.
    ASSERT_NE(plugin, std::string::npos);
    ASSERT_NE(id, std::string::npos);
    // "\nplug-in " is 9 characters long, so the path starts at plugin + 9 and runs up to the line
    // feed before "build id".
    const std::string path = run.out.substr(plugin + 9, id - plugin - 9);
    // "\nbuild id " has 10 characters, and one more is taken off for the final line feed, which
    // makes 11. This relies on the build id being the last line.
    const std::string build_id = run.out.substr(id + 10, run.out.size() - id - 11);
    // The same id as binutils reads from the file.
    TempDir dir;
    const std::string command = "readelf -n '" + path + "' > " + dir.file("notes.txt");
    // Fatal, as without readelf's output there is nothing to compare.
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string notes = text_of(read_bytes(dir.file("notes.txt")));
    // 40 hex digits are 20 bytes, the length of a SHA-1 build id. The check also catches an empty
    // id, which the search below would find in any text that has "Build ID: ".
    EXPECT_EQ(build_id.size(), 40u);
    EXPECT_NE(notes.find("Build ID: " + build_id), std::string::npos) << notes;
}

} // namespace
