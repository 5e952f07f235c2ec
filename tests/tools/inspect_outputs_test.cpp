// SPDX-License-Identifier: Apache-2.0
// zandrel-inspect's files: the heatmaps decode to pictures of the size the
// JSON names, and every bad input ends the run with one line naming the file
// and the reason, a non-zero status and no file written.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "tool_runner.h"

namespace {

using nlohmann::json;

// Runs the tool once on both samples and checks the result from three sides: each picture the JSON
// lists must decode to its stated width and height, the listed names must match the expected ones
// in order, and the folder must hold exactly those files afterwards.
TEST(InspectOutputs, HeatmapsDecodeToTheSizesTheJsonNames)
{
    TempDir dir;
    // The number given to --png-table comes back in the file name, rolloff-7. Neither png nor out
    // exists yet, so the tool has to create both folders itself.
    const ToolRun run = run_tool({"--png", dir.file("png"), "--png-table", "7", "--json", dir.file("out/units.json"),
                                  sample_path("qorin.bin"), sample_path("velta.bin")});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_NE(run.out.find("Files written:\n"), std::string::npos);
    const json doc = json::parse(read_bytes(dir.file("out/units.json")));

    const std::vector<std::string> expected_files = {
        "png/qorin.bin-unit-mesh.png", "png/qorin.bin-golden-mesh.png", "png/qorin.bin-ratio.png",
        "png/qorin.bin-rolloff-7.png", "png/qorin.bin-profile.png",     "png/velta.bin-unit-mesh.png",
        "png/velta.bin-golden-mesh.png", "png/velta.bin-ratio.png",     "png/velta.bin-rolloff-7.png",
        "png/velta.bin-profile.png"};
    std::vector<std::string> listed;
    for (const json& unit : doc["units"]) {
        // Four heatmaps, then the falloff profile.
        ASSERT_EQ(unit["pictures"].size(), 5u);
        // Width and height by the picture's place in the JSON list, kept past the inner loop so
        // that the unit mesh and the golden mesh can be compared.
        int sizes[5][2];
        for (size_t p = 0; p < 5; ++p) {
            const json& picture = unit["pictures"][p];
            const std::string file = picture["file"].get<std::string>();
            SCOPED_TRACE(file);
            // The JSON names a file by the full path under the folder given to --png. Cutting the
            // test folder and its slash leaves a name like png/qorin.bin-ratio.png, which does not
            // change with the temporary folder.
            listed.push_back(file.substr(dir.path().size() + 1));
            const DecodedPng png = decode_png(file);
            ASSERT_TRUE(png.ok) << png.error;
            EXPECT_EQ(png.width, picture["width"].get<int>());
            EXPECT_EQ(png.height, picture["height"].get<int>());
            sizes[p][0] = png.width;
            sizes[p][1] = png.height;
            if (p < 4) {
                // Four panels of at least one cell per node: 28 pixels for
                // the 17 x 13 meshes, 36 for the 13 x 10 ones.
                const int columns = p < 2 ? 17 : 13, rows = p < 2 ? 13 : 10, cell = p < 2 ? 28 : 36;
                // Two panels across and two down, hence the factor 2: a mesh picture is at least 2
                // * 17 * 28 = 952 by 2 * 13 * 28 = 728 pixels, a ratio or rolloff picture at least
                // 2 * 13 * 36 = 936 by 2 * 10 * 36 = 720.
                EXPECT_GE(png.width, 2 * columns * cell);
                EXPECT_GE(png.height, 2 * rows * cell);
            }
            // A picture, not a blank page: many colours.
            std::set<uint32_t> colours;
            // Three bytes make one pixel, packed into one number so that the set counts distinct
            // colours: 1, 2, 3 becomes 0x010203. The bound i + 2 keeps the last read inside the
            // buffer.
            for (size_t i = 0; i + 2 < png.rgb.size(); i += 3)
                colours.insert(png.rgb[i] << 16 | png.rgb[i + 1] << 8 | png.rgb[i + 2]);
            EXPECT_GT(colours.size(), 50u);
        }
        EXPECT_EQ(unit["pictures"][4]["view"], "profile");
        // Unit and golden mesh share one layout.
        EXPECT_EQ(sizes[0][0], sizes[1][0]);
        EXPECT_EQ(sizes[0][1], sizes[1][1]);
    }
    // Comparing vectors checks the order too: the units come as on the command line, and each
    // unit's pictures in the fixed order of views.
    EXPECT_EQ(listed, expected_files);

    // Two units make a lot: its pictures beside theirs, listed in the JSON.
    std::vector<std::string> lot_files;
    for (const json& picture : doc["lot_pictures"]) {
        const std::string file = picture["file"].get<std::string>();
        SCOPED_TRACE(file);
        lot_files.push_back(file.substr(dir.path().size() + 1));
        const DecodedPng png = decode_png(file);
        ASSERT_TRUE(png.ok) << png.error;
        EXPECT_EQ(png.width, picture["width"].get<int>());
        EXPECT_EQ(png.height, picture["height"].get<int>());
    }
    // A histogram per figure the default limits bind (28 of them), the
    // scatter, the spread.
    ASSERT_EQ(lot_files.size(), 28u + 2u);
    EXPECT_EQ(lot_files.front(), "png/lot-histogram-wb-ratio1.png");
    // The fixed places 28 and 29 can be read because the size was asserted to be 30 just before.
    // If the default limits bind another number of figures, the count and both places change
    // together.
    EXPECT_EQ(lot_files[28], "png/lot-wb-scatter.png");
    EXPECT_EQ(lot_files[29], "png/lot-ratio-spread.png");

    // Nothing but the outputs: no temporary file is left.
    std::vector<std::string> all = dir.contents();
    // Both sides are sorted, so the order in which the folder is read does not matter.
    std::sort(all.begin(), all.end());
    std::vector<std::string> expected = expected_files;
    expected.insert(expected.end(), lot_files.begin(), lot_files.end());
    // The listing holds folders as well as files, so png and out are entries of their own: 10 unit
    // pictures, 30 lot pictures and these 3 make 43.
    expected.insert(expected.end(), {"png", "out", "out/units.json"});
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(all, expected);
}

TEST(InspectOutputs, FileListNamesAFewPicturesAndCountsAFolderOfMany)
{
    // One unit: its five pictures, each named. Two units: ten pictures and
    // the lot's thirty, one line for the folder.
    TempDir dir;
    const ToolRun one = run_tool({"--png", dir.file("one"), sample_path("qorin.bin")});
    ASSERT_EQ(one.status, 0) << one.err;
    // The newline and two blanks before the path and the newline after it pin a whole line of the
    // list. With no --png-table given, the rolloff picture is that of table 0.
    for (const char* suffix : {"unit-mesh", "golden-mesh", "ratio", "rolloff-0", "profile"})
        EXPECT_NE(one.out.find("\n  " + dir.file("one/qorin.bin-") + suffix + ".png\n"), std::string::npos) << suffix;

    const ToolRun two = run_tool({"--png", dir.file("two"), "--json", dir.file("two.json"), sample_path("qorin.bin"),
                                  sample_path("velta.bin")});
    ASSERT_EQ(two.status, 0) << two.err;
    // If the heading were missing, find would return npos and substr would throw, which the test
    // framework reports as a failure of this test.
    const std::string list = two.out.substr(two.out.find("Files written:\n"));
    // The list must end the output, as the comparison runs to its last character. The JSON file
    // stands on a line of its own and is not part of the folder's 10 + 30 = 40.
    EXPECT_EQ(list, "Files written:\n  " + dir.file("two.json") + "\n  " + dir.file("two") + "/ (40 files)\n");
}

TEST(InspectOutputs, ImagesOfOneNameGetPicturesOfTheirOwn)
{
    TempDir dir;
    mkdir(dir.file("a").c_str(), 0755);
    // The same bytes under the same base name in another folder, so only the path tells the two
    // inputs apart.
    write_bytes(dir.file("a/qorin.bin"), read_bytes(sample_path("qorin.bin")));
    // With --json - the document goes to standard output, and parsing the whole of it below also
    // shows that no other text is mixed in.
    const ToolRun run =
        run_tool({"--png", dir.file("png"), "--json", "-", sample_path("qorin.bin"), dir.file("a/qorin.bin")});
    ASSERT_EQ(run.status, 0) << run.err;
    const json doc = json::parse(run.out);
    EXPECT_EQ(doc["units"][0]["pictures"][0]["file"].get<std::string>(), dir.file("png/qorin.bin-unit-mesh.png"));
    // The second image of a name gets -2 between its name and the view; the first keeps the plain
    // name.
    EXPECT_EQ(doc["units"][1]["pictures"][0]["file"].get<std::string>(), dir.file("png/qorin.bin-2-unit-mesh.png"));
}

// The colour bar's five values of a heatmap SVG, low to high: the bar is
// drawn after the panels, so its values are the last numbers with three
// or more decimals (cell values have two, ratios three).
std::vector<std::string> colour_bar_values(const std::string& path)
{
    const std::vector<uint8_t> bytes = read_bytes(path);
    const ParsedSvg svg = parse_svg(std::string(bytes.begin(), bytes.end()));
    // An EXPECT, since the ASSERT macros return without a value and do not compile in a function
    // that returns a vector.
    EXPECT_TRUE(svg.ok) << path << ": " << svg.error;
    std::vector<std::string> values;
    // Keeps single words with a point and at least five characters: 0.123 passes, 1.25 does not. A
    // cell value such as 12.34 passes as well, so the result rests on taking only the last five.
    for (const std::string& text : svg.texts)
        if (text.find('.') != std::string::npos && text.size() >= 5 && text.find(' ') == std::string::npos)
            values.push_back(text);
    // The min keeps the start of the range inside the vector when fewer than five values were
    // found; the caller sees the shorter result by its size.
    return std::vector<std::string>(values.end() - std::min<size_t>(5, values.size()), values.end());
}

// The case without --scale is the control: the two samples must show different ranges there, or
// equal bars under --scale lot would prove nothing.
TEST(InspectOutputs, LotScaleGivesEveryUnitTheSameColours)
{
    static const struct {
        const char* name;
        std::vector<std::string> scale;
        bool same;
    } kCases[] = {{"each unit its own range", {}, false}, {"the lot's range", {"--scale", "lot"}, true}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::vector<std::string> args = {"--svg", dir.file("svg"), sample_path("qorin.bin"), sample_path("velta.bin")};
        // Puts the options in front of the others; for the first case the range is empty and
        // nothing is inserted.
        args.insert(args.begin(), c.scale.begin(), c.scale.end());
        const ToolRun run = run_tool(args);
        ASSERT_EQ(run.status, 0) << run.err;
        for (const char* view : {"unit-mesh", "golden-mesh", "ratio", "rolloff-0"}) {
            SCOPED_TRACE(view);
            const std::vector<std::string> q = colour_bar_values(dir.file(std::string("svg/qorin.bin-") + view + ".svg"));
            const std::vector<std::string> v = colour_bar_values(dir.file(std::string("svg/velta.bin-") + view + ".svg"));
            ASSERT_EQ(q.size(), 5u);
            EXPECT_EQ(q == v, c.same) << q.front() << " .. " << q.back() << " / " << v.front() << " .. " << v.back();
        }
    }
}

enum class Setup { None, Unwritable };

// One run that must fail. The test expands the placeholders in args, names and reason alike, so a
// message can quote a path in the temporary folder.
struct BadInputCase {
    const char* name;
    // Arguments; "@" stands for the test's folder, "#" for the samples.
    std::vector<std::string> args;
    // In the table, 2 goes with a faulty option value, no image to read or a limits file that
    // cannot be used; 1 goes with the other files and folders that cannot be read, loaded or
    // written.
    int status;
    const char* names; // the file or option the message must name ("@/..."), first on the line
    const char* reason;
    // The default lets a row leave this field out; only the rows that write into the readonly
    // folder set it.
    bool needs_permissions = false; // meaningless for root, who may write and read anything
};

// Several rows depend on the files the test writes: the 100 bytes in the short-record message are
// the length of short.bin. The numbers out of range lie just past the edge: 4294967296 is 2 to the
// 32nd, and 0x100 is 256 where 255 is the largest allowed.
const BadInputCase kBadInputs[] = {
    {"mode without height", {"--mode", "4208", "#/qorin.bin"}, 2, "--mode '4208'", "expected WIDTHxHEIGHT"},
    {"mode not numbers", {"--mode", "wide x tall", "#/qorin.bin"}, 2, "--mode 'wide x tall'",
     "width 'wide ' is not a whole number"},
    {"mode beyond 32 bits", {"--mode", "4208x4294967296", "#/qorin.bin"}, 2, "--mode '4208x4294967296'",
     "height 4294967296 does not fit in 32 signed bits"},
    {"crc flags beyond a byte", {"--crc-flags", "0x100", "#/qorin.bin"}, 2, "--crc-flags '0x100'",
     "expected a number from 0 to 255"},
    {"record too short", {"--lsc-record", "@/short.bin", "#/qorin.bin"}, 1, "@/short.bin",
     "lens-shading record is 100 bytes long; it must hold at least 62936 bytes"},
    {"record missing", {"--lsc-record", "@/none.rec", "#/qorin.bin"}, 1, "@/none.rec", "cannot open"},
    {"plug-in that will not load", {"--plugin", "@/short.bin", "#/qorin.bin"}, 1, "@/short.bin",
     "plug-in will not load: "},
    {"plug-in without the entry point", {"--plugin", ZANDREL_HOST_LIBRARY, "#/qorin.bin"}, 1, ZANDREL_HOST_LIBRARY,
     "plug-in lacks the entry point zandrel_eeprom_open_lib"},
    {"picture folder inside a file", {"--png", "@/short.bin/png", "#/qorin.bin"}, 1, "@/short.bin/png",
     "cannot create the folder @/short.bin/png: Not a directory"},
    {"picture folder is a file", {"--png", "@/short.bin", "#/qorin.bin"}, 1, "@/short.bin",
     "cannot write: it is a file, not a folder"},
    {"picture folder not writable", {"--png", "@/readonly", "#/qorin.bin"}, 1, "@/readonly",
     "cannot write: Permission denied", true},
    {"JSON file is a folder", {"--json", "@/dir", "#/qorin.bin"}, 1, "@/dir", "cannot write: it is a folder"},
    {"JSON folder is a file", {"--json", "@/short.bin/x.json", "#/qorin.bin"}, 1, "@/short.bin/x.json",
     "cannot write: @/short.bin is a file, not a folder"},
    {"JSON folder not writable", {"--json", "@/readonly/x.json", "#/qorin.bin"}, 1, "@/readonly/x.json",
     "cannot write in the folder @/readonly: Permission denied", true},
    {"sample into a file's folder", {"--sample", "qorin", "-o", "@/short.bin/q.bin"}, 1, "@/short.bin/q.bin",
     "cannot write: @/short.bin is a file, not a folder"},
    {"no image", {"--json", "@/out/x.json"}, 2, "no EEPROM image given", ""},
    {"only an empty folder", {"@/dir"}, 2, "no EEPROM image given", "the folders and lists named hold none"},
    {"limits file missing", {"--limits", "@/none.toml", "#/qorin.bin"}, 2, "@/none.toml", "cannot open"},
    {"limits file not TOML", {"--limits", "@/bad.hex", "#/qorin.bin"}, 2, "@/bad.hex", "line 1, column"},
    {"list of images missing", {"--files-from", "@/none.txt"}, 1, "@/none.txt", "cannot open the list of images"},
    {"CSV folder is a file", {"--csv", "@/short.bin/x.csv", "#/qorin.bin"}, 1, "@/short.bin/x.csv",
     "cannot write: @/short.bin is a file, not a folder"},
    {"outliers folder is a file", {"--outliers", "@/short.bin/x.csv", "#/qorin.bin"}, 1, "@/short.bin/x.csv",
     "cannot write: @/short.bin is a file, not a folder"},
    {"detail folder is a file", {"--detail", "@/short.bin", "#/qorin.bin"}, 1, "@/short.bin",
     "cannot write: it is a file, not a folder"},
};

TEST(InspectOutputs, BadInputEndsWithOneLineAndNoFile)
{
    const bool root = geteuid() == 0;
    for (const BadInputCase& c : kBadInputs) {
        SCOPED_TRACE(c.name);
        if (c.needs_permissions && root)
            continue; // root reads and writes through any permission bits
        // A new folder for each row, so nothing left by one run can change the outcome of the
        // next.
        TempDir dir;
        mkdir(dir.file("dir").c_str(), 0755);
        // Mode 0555 lets the folder be read and entered but not written to.
        mkdir(dir.file("readonly").c_str(), 0555);
        write_bytes(dir.file("short.bin"), std::vector<uint8_t>(100, 0xFF));
        write_text(dir.file("short.hex"), "4f 00 ff\n");
        write_text(dir.file("bad.hex"), "0000: 4f 00\n0002: ff 4g\n");
        write_bytes(dir.file("locked.bin"), read_bytes(sample_path("qorin.bin")));
        chmod(dir.file("locked.bin").c_str(), 0);
        // Taken after the last fixture is made and before the run, so any difference afterwards is
        // the tool's doing.
        const std::vector<std::string> before = dir.contents();

        // Every run asks for both kinds of output file as well.
        std::vector<std::string> args;
        for (const std::string& a : c.args)
            args.push_back(expand(a, dir));
        // Captures args by reference and so looks at the list as it stands at each call, after
        // expansion and after an option was put in front.
        auto given = [&args](const char* option) { return std::find(args.begin(), args.end(), option) != args.end(); };
        if (!given("--sample")) {
            // A row that tests --png or --json itself keeps its own value. Both added paths lie
            // under out, which the test has not made, so even an empty folder created before the
            // failure shows up in the comparison at the end.
            if (!given("--png"))
                args.insert(args.begin(), {"--png", dir.file("out/png")});
            if (!given("--json"))
                args.insert(args.begin(), {"--json", dir.file("out/units.json")});
        }
        const ToolRun run = run_tool(args);

        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.out, "");
        // Has to stop here on an empty message: size() - 1 would wrap round to npos, which is also
        // what find returns, and the one-line check would pass.
        ASSERT_FALSE(run.err.empty());
        // The first newline must be the last character, so both a second line and a missing line
        // end fail.
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "more than one line:\n" << run.err;
        const std::string head = "zandrel-inspect: " + expand(c.names, dir);
        // Searching backwards from position 0 can only match at the start, which makes this a
        // prefix test.
        EXPECT_EQ(run.err.rfind(head, 0), 0u) << run.err;
        EXPECT_NE(run.err.find(expand(c.reason, dir)), std::string::npos) << run.err;
        // Not a file or folder more than the test made.
        EXPECT_EQ(dir.contents(), before);
    }
}

// Memory running out, wherever it does (reading a 60 MB record, starting
// a worker, a unit), ends the run with one line and status 1, and leaves
// neither the staged output nor its folder, as an interruption does.
TEST(InspectOutputs, MemoryRunningOutEndsWithOneLineAndNoFile)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "built with a sanitizer: its shadow memory does not fit an address-space limit";
#endif
    TempDir dir;
    // 60 * 1048576 = 62914560 bytes, far above the 62936 a record must hold, so its length alone
    // is no reason to refuse it.
    std::vector<uint8_t> record(60u << 20);
    for (size_t i = 0; i < record.size(); ++i)
        record[i] = static_cast<uint8_t>(i * 2654435761u >> 13);
    write_bytes(dir.file("big.rec"), record);
    const std::vector<std::string> before = dir.contents();
    // Rising limits make the memory run out at different points. Each must be too small for the
    // run to finish, since status 1 is expected at all four; if the tool comes to need much less
    // memory, the largest may have to be lowered.
    for (rlim_t kb : {120000u, 150000u, 180000u, 250000u}) {
        SCOPED_TRACE(kb);
        ToolIo io;
        // RLIMIT_AS counts bytes of address space, hence the factor 1024: 120000 becomes 122880000
        // bytes.
        io.limits = {{RLIMIT_AS, kb * 1024}};
        const ToolRun run = run_tool({"--report", "none", "-j", "1", "--json", dir.file("out/units.json"), "--lsc-record",
                                      dir.file("big.rec"), sample_path("qorin.bin")},
                                     io);
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_EQ(run.err.rfind("zandrel-inspect: ", 0), 0u) << run.err;
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "more than one line:\n" << run.err;
        // The four runs share one folder and one listing taken before the first, so anything a run
        // leaves behind also fails the runs after it.
        EXPECT_EQ(dir.contents(), before);
    }
}

TEST(InspectOutputs, HelpNamesEveryOption)
{
    const ToolRun run = run_tool({"--help"});
    EXPECT_EQ(run.status, 0);
    // Only the names in this list are looked for, so a new option is covered once it is added
    // here. The last entry is no option but the help's line on exit status 3.
    for (const char* option : {"--plugin", "--crc-flags", "--actuator", "--mode", "--lsc-record", "--json", "--png",
                               "--sample", "--output", "--seed", "--all-slots", "--png-table", "--svg", "--scale",
                               "--html", "--files-from", "--limits", "--no-default-limits", "--csv", "--jsonl", "--detail", "--report", "--jobs",
                               "--version", "3 a unit failed its limits"})
        EXPECT_NE(run.out.find(option), std::string::npos) << option;
}

} // namespace
