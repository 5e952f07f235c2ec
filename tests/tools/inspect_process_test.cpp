// SPDX-License-Identifier: Apache-2.0
// The process view of a lot through the tool, on generated lots with a
// known truth: a stable lot, a step in R/G, a spread that doubles, a second
// station that is off; capability against pandas and scipy from the tool's
// own CSV; derived limits read back; manifests and production order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "tool_runner.h"

namespace {

const char kPython[] = "/usr/bin/python3";

// A lot of `count` units from zandrel-make-lot with its options; the
// folder is dir/name, its list dir/name.list, its manifest
// dir/name.manifest.csv.
void make_lot(const TempDir& dir, const std::string& name, int count, const std::string& options)
{
    const std::string command = std::string(ZANDREL_MAKE_LOT) + " " + dir.file(name) + " " + std::to_string(count) +
                                " " + options + " > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

std::string text_file(const std::string& path)
{
    const std::vector<uint8_t> bytes = read_bytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// The CSV file's rows as fields (the process files quote nothing here).
std::vector<std::vector<std::string>> csv_rows(const std::string& path)
{
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(text_file(path));
    std::string line;
    std::getline(in, line); // header
    while (std::getline(in, line)) {
        std::vector<std::string> fields;
        std::istringstream row(line);
        std::string field;
        while (std::getline(row, field, ','))
            fields.push_back(field);
        rows.push_back(fields);
    }
    return rows;
}

// A manifest of units 1 .. count of a zandrel-make-lot lot with one free
// column.
void write_manifest(const std::string& path, const std::string& column, int count,
                    const std::function<std::string(int)>& value_of_unit)
{
    std::string manifest = "file," + column + "\n";
    for (int unit = 1; unit <= count; ++unit) {
        char name[32];
        std::snprintf(name, sizeof name, "unit-%06d.bin,", unit);
        manifest += name + value_of_unit(unit) + "\n";
    }
    write_text(path, manifest);
}

struct TruthCase {
    const char* name;
    std::string lot_options;       // zandrel-make-lot's
    std::vector<std::string> args; // the tool's besides the lot; "@" is the test's folder
    std::vector<std::string> summary_has;
    std::vector<std::string> summary_lacks;
};

// 600 units: 400 QORIN, 200 VELTA. The reference lot is another stable lot
// (units 100001 ..., so other seeds).
const TruthCase kTruths[] = {
    {"stable lot: no drift, nothing moved",
     "",
     {"--reference", "@/reference.jsonl", "--manifest", "@/lot.manifest.csv"},
     {"no change of level or spread", "Against @/reference.jsonl: nothing moved",
      "Groups against the rest of the lot: nothing moved"},
     {"change from unit"}},
    {"step in R/G at unit 361", "--wb-step 361,3", {}, {"wb_ratio1            level change from unit 3"}, {"spread change"}},
    {"spread doubled against the reference",
     "--wb-spread 1,2",
     {"--reference", "@/reference.jsonl"},
     {"figures moved:", "MODULE_QORIN  wb_ratio1", "MODULE_VELTA  wb_ratio1"},
     {"wb_ratio3            median"}},
    {"second station 5 % off",
     "--station2 5",
     {"--manifest", "@/lot.manifest.csv"},
     {"station=S2 MODULE_QORIN  wb_ratio1", "station=S2 MODULE_VELTA  wb_ratio1", "station:  S1 100.0 % (300/300)  S2"},
     {"station=S2 MODULE_QORIN  wb_ratio3"}},
};

TEST(InspectProcess, KnownTruthLotsFoundAndNothingElse)
{
    TempDir dir;
    make_lot(dir, "reference", 600, "--first 100001");
    ASSERT_EQ(run_tool({"--report", "none", "-j", "4", "--jsonl", dir.file("reference.jsonl"), "--files-from",
                        dir.file("reference.list")})
                  .status,
              0);
    for (const TruthCase& c : kTruths) {
        SCOPED_TRACE(c.name);
        make_lot(dir, "lot", 600, c.lot_options);
        std::vector<std::string> args = {"--report", "summary", "-j", "4", "--drift", dir.file("drift.csv"),
                                          "--comparison", dir.file("comparison.csv"), "--files-from", dir.file("lot.list")};
        for (const std::string& a : c.args)
            args.push_back(expand(a, dir));
        if (c.args.empty())
            args.erase(args.begin() + 6, args.begin() + 8); // --comparison needs something to compare with
        const ToolRun run = run_tool(args);
        ASSERT_EQ(run.status, 0) << run.err;
        for (const std::string& text : c.summary_has)
            EXPECT_NE(run.out.find(expand(text, dir)), std::string::npos) << text << "\n" << run.out;
        for (const std::string& text : c.summary_lacks)
            EXPECT_EQ(run.out.find(text), std::string::npos) << text << "\n" << run.out;
    }
}

TEST(InspectProcess, StepPlacedWithin50UnitsInTheOrderGiven)
{
    TempDir dir;
    make_lot(dir, "lot", 600, "--wb-step 361,3");
    // A manifest whose column "made" runs against the input order: the step
    // is then where units 360 .. 1 begin, at position 600 - 360 + 1.
    write_manifest(dir.file("made.csv"), "made", 600, [](int unit) { return std::to_string(1000 - unit); });
    static const struct {
        const char* name;
        std::vector<std::string> order;
        double position;
    } kCases[] = {
        {"input order", {}, 361},
        {"a manifest column against it", {"--manifest", "@/made.csv", "--order", "made"}, 241},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {"--report", "none", "--drift", dir.file("drift.csv"), "--files-from",
                                         dir.file("lot.list")};
        for (const std::string& a : c.order)
            args.push_back(expand(a, dir));
        ASSERT_EQ(run_tool(args).status, 0);
        const auto rows = csv_rows(dir.file("drift.csv"));
        // R/G and R/G over golden, each maker; nothing else.
        ASSERT_EQ(rows.size(), 4u) << text_file(dir.file("drift.csv"));
        for (const auto& row : rows) {
            EXPECT_TRUE(row[1] == "wb_ratio1" || row[1] == "wb_unit_over_golden1") << row[1];
            EXPECT_EQ(row[2], "level");
            EXPECT_NEAR(std::stod(row[3]), c.position, 50.0);
        }
    }
}

// A lot keeps its latest 4096 units' values in memory as it runs and the
// earlier ones in a temporary file: a step after them is still placed
// where it is, and every capability row is the lot's whole.
TEST(InspectProcess, LotLargerThanTheValuesKeptInMemoryIsWholeInEveryStatistic)
{
    TempDir dir;
    make_lot(dir, "lot", 5000, "--wb-step 4601,3");
    const ToolRun run = run_tool({"--report", "none", "--csv", dir.file("lot.csv"), "--capability",
                                  dir.file("capability.csv"), "--drift", dir.file("drift.csv"), "--files-from",
                                  dir.file("lot.list")});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto rows = csv_rows(dir.file("drift.csv"));
    ASSERT_EQ(rows.size(), 4u) << text_file(dir.file("drift.csv"));
    for (const auto& row : rows) {
        EXPECT_EQ(row[2], "level");
        EXPECT_NEAR(std::stod(row[3]), 4601, 50.0);
    }
    if (std::system((std::string(kPython) + " -c 'import scipy' 2> /dev/null").c_str()) != 0)
        GTEST_SKIP() << kPython << " lacks scipy (Debian: python3-scipy)";
    const std::string command = std::string(kPython) + " " + ZANDREL_PROCESS_CHECK + " " + dir.file("lot.csv") + " " +
                                dir.file("capability.csv") + " - 1e-6 > " + dir.file("py.out") + " 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << text_file(dir.file("py.out"));
    EXPECT_EQ(text_file(dir.file("py.out")).rfind("agree ", 0), 0u) << text_file(dir.file("py.out"));
}

TEST(InspectProcess, CapabilityAgreesWithPandasAndScipyFromTheToolsCsv)
{
    if (std::system((std::string(kPython) + " -c 'import scipy' 2> /dev/null").c_str()) != 0)
        GTEST_SKIP() << kPython << " lacks scipy (Debian: python3-scipy)";
    TempDir dir;
    make_lot(dir, "lot", 300, "--plant 7");
    const ToolRun run = run_tool({"--report", "none", "--csv", dir.file("lot.csv"), "--capability",
                                  dir.file("capability.csv"), "--files-from", dir.file("lot.list")});
    ASSERT_EQ(run.status, 3) << run.err; // the planted unit fails
    const std::string command = std::string(kPython) + " " + ZANDREL_PROCESS_CHECK + " " + dir.file("lot.csv") + " " +
                                dir.file("capability.csv") + " - 1e-6 > " + dir.file("py.out") + " 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << text_file(dir.file("py.out"));
    EXPECT_EQ(text_file(dir.file("py.out")).rfind("agree ", 0), 0u) << text_file(dir.file("py.out"));
}

TEST(InspectProcess, DerivedLimitsReadBackGiveTheVerdictsTheyState)
{
    TempDir dir;
    make_lot(dir, "lot", 300, "");
    // k = 1.5: a narrow band, so that some units fail it.
    ASSERT_EQ(run_tool({"--report", "none", "--derive-limits", dir.file("derived.toml"), "--derive-k", "1.5",
                        "--files-from", dir.file("lot.list")})
                  .status,
              0);
    const ToolRun again = run_tool({"--report", "none", "--limits", dir.file("derived.toml"), "--csv",
                                    dir.file("lot.csv"), "--derive-limits", dir.file("again.toml"), "--derive-k",
                                    "1.5", "--files-from", dir.file("lot.list")});
    ASSERT_EQ(again.status, 3) << again.err;
    // The same lot derives the same file from the derived limits.
    EXPECT_EQ(text_file(dir.file("again.toml")), text_file(dir.file("derived.toml")));
    // Every verdict as the file's numbers and the CSV's figures give it.
    write_text(dir.file("check.py"), R"(import sys, tomllib
import pandas as pd
limits = tomllib.load(open(sys.argv[1], "rb"))["figures"]
lot = pd.read_csv(sys.argv[2])
fails = 0
for _, unit in lot.iterrows():
    out = any(not (l.get("min", -1e300) <= unit[f] <= l.get("max", 1e300)) for f, l in limits.items())
    assert (unit["verdict"] == "fail") == out, (unit["file"], unit["verdict"])
    fails += out
assert 0 < fails < len(lot), fails
print("same")
)");
    const std::string command = std::string(kPython) + " " + dir.file("check.py") + " " + dir.file("derived.toml") +
                                " " + dir.file("lot.csv") + " > " + dir.file("py.out") + " 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << text_file(dir.file("py.out"));
}

TEST(InspectProcess, ManifestColumnsInEveryRowAndItsFaultsNamed)
{
    TempDir dir;
    make_lot(dir, "lot", 3, "");
    write_text(dir.file("good.csv"), "station,file,note\n\"S, 1\",unit-000001.bin,\"say \"\"hi\"\"\"\nS2,x/unit-000002.bin,\n"
                                     "C,copy.bin,again\n");
    // A unit that repeats another's image has its row made again: with its
    // own manifest columns.
    write_bytes(dir.file("copy.bin"), read_bytes(dir.file("lot/unit-000001.bin")));
    const ToolRun run = run_tool({"--report", "summary", "--manifest", dir.file("good.csv"), "--csv", dir.file("lot.csv"),
                                  "--jsonl", dir.file("lot.jsonl"), "--files-from", dir.file("lot.list"),
                                  dir.file("copy.bin")});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(text_file(dir.file("lot.csv")).find(",C,again\n"), std::string::npos) << text_file(dir.file("lot.csv"));
    EXPECT_NE(text_file(dir.file("lot.jsonl")).find(",\"station\":\"C\",\"note\":\"again\"}\n"), std::string::npos);
    EXPECT_NE(run.out.find("Manifest: 1 units not in it"), std::string::npos) << run.out;
    const std::string csv = text_file(dir.file("lot.csv")), jsonl = text_file(dir.file("lot.jsonl"));
    EXPECT_NE(csv.find(",station,note\n"), std::string::npos);
    EXPECT_NE(csv.find(",\"S, 1\",\"say \"\"hi\"\"\"\n"), std::string::npos) << csv;
    EXPECT_NE(csv.find(",S2,\n"), std::string::npos) << csv;
    EXPECT_NE(jsonl.find(",\"station\":\"S, 1\",\"note\":\"say \\\"hi\\\"\"}\n"), std::string::npos) << jsonl;
    EXPECT_NE(jsonl.find(",\"station\":null,\"note\":null}\n"), std::string::npos) << jsonl;

    static const struct {
        const char* name;
        std::string manifest;
        std::vector<std::string> extra;
        std::string message;
    } kFaults[] = {
        {"no file column", "serial,station\n1,S1\n", {}, "no column \"file\" in the header line"},
        {"a short row", "file,station\nunit-000001.bin\n", {}, "row 2 has 1 fields, the header 2"},
        {"a file named twice", "file\na/unit-000001.bin\nb/unit-000001.bin\n", {}, "row 3 names unit-000001.bin again"},
        {"an order column it lacks", "file,station\n", {"--order", "made"}, "no column 'made' for --order"},
        {"an unclosed quote", "file\n\"unit-000001.bin\n", {}, "not CSV"},
    };
    for (const auto& c : kFaults) {
        SCOPED_TRACE(c.name);
        write_text(dir.file("bad.csv"), c.manifest);
        std::vector<std::string> args = {"--report", "none", "--manifest", dir.file("bad.csv"), "--files-from",
                                         dir.file("lot.list")};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const ToolRun bad = run_tool(args);
        EXPECT_EQ(bad.status, 1);
        EXPECT_NE(bad.err.find(dir.file("bad.csv") + ": " + c.message), std::string::npos) << bad.err;
    }
    const ToolRun no_manifest = run_tool({"--order", "made", dir.file("lot")});
    EXPECT_EQ(no_manifest.status, 2);
    EXPECT_NE(no_manifest.err.find("--order made names a manifest column"), std::string::npos) << no_manifest.err;
}

TEST(InspectProcess, ReferenceFaultsNamedAndUnreadUnitsKeptApart)
{
    TempDir dir;
    make_lot(dir, "lot", 12, "");
    write_text(dir.file("stray.bin"), "not an image\n");
    write_text(dir.file("two.jsonl"), "{\"kind\":\"MODULE_QORIN\",\"wb_ratio1\":0.5}\nnot json\n");
    write_text(dir.file("errors.jsonl"), "{\"status\":\"error\",\"kind\":\"\"}\n");
    write_text(dir.file("empty.jsonl"), "");
    static const struct {
        const char* name;
        const char* reference;
        const char* message;
    } kFaults[] = {
        {"missing", "@/none.jsonl", "@/none.jsonl: cannot open: No such file or directory"},
        {"a line that is not JSON", "@/two.jsonl", "@/two.jsonl: line 2 is not a JSON object"},
        {"a folder", "@/lot", "@/lot: not a regular file"},
        {"empty", "@/empty.jsonl", "@/empty.jsonl: no unit that was read"},
        {"only units that were not read", "@/errors.jsonl", "@/errors.jsonl: no unit that was read"},
    };
    for (const auto& c : kFaults) {
        SCOPED_TRACE(c.name);
        const ToolRun run = run_tool({"--report", "none", "--reference", expand(c.reference, dir), dir.file("lot")});
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(expand(c.message, dir)), std::string::npos) << run.err;
    }
    // A file named that is no image is a unit of its own maker in the
    // yield, and no maker of any capability or chart.
    const ToolRun run = run_tool({"--report", "none", "--yield", dir.file("yield.csv"), "--capability",
                                  dir.file("capability.csv"), dir.file("lot"), dir.file("stray.bin")});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(text_file(dir.file("yield.csv")).find("\nmaker,unread,1,0,0,1,0\n"), std::string::npos);
    EXPECT_EQ(text_file(dir.file("capability.csv")).find("unread"), std::string::npos);
}

TEST(InspectProcess, PicturesAndPageOfTheProcessView)
{
    TempDir dir;
    make_lot(dir, "lot", 120, "--wb-step 61,5");
    // A second station whose name is no text at all: a stray byte and an
    // escape sequence, which reach the pictures and the page only as text.
    write_manifest(dir.file("manifest.csv"), "station", 120,
                   [](int unit) { return std::string(unit % 2 ? "S1" : "\xff\x1b[2J"); });
    const ToolRun run = run_tool({"--report", "none", "--png", dir.file("png"), "--html", dir.file("html"),
                                  "--manifest", dir.file("manifest.csv"), "--files-from", dir.file("lot.list")});
    ASSERT_EQ(run.status, 0) << run.err;
    static const struct {
        const char* file;
        int width; // 0: any
    } kPictures[] = {
        {"process-run-MODULE_QORIN-wb_ratio1.png", 636},
        {"process-run-MODULE_VELTA-unit_falloff_ch0.png", 636},
        {"process-yield-1.png", 0}, // by maker
        {"process-yield-2.png", 0}, // by station
    };
    for (const auto& p : kPictures) {
        SCOPED_TRACE(p.file);
        const DecodedPng png = decode_png(dir.file("png/") + p.file);
        ASSERT_TRUE(png.ok) << png.error;
        if (p.width != 0) {
            EXPECT_EQ(png.width, p.width);
        }
    }
    const std::string index = text_file(dir.file("html/index.html"));
    const std::string page = text_file(dir.file("html/process.html"));
    EXPECT_NE(index.find("<a href=\"process.html\">"), std::string::npos);
    EXPECT_NE(page.find("<td>wb_ratio1</td><td>level</td>"), std::string::npos) << page.substr(0, 4000);
    // The label shown with its escape and its stray byte spelled out, never
    // sent to a terminal or browser as a control character or as bytes that
    // are not UTF-8.
    EXPECT_NE(page.find("<td>station</td><td>\\xFF\\x1B[2J</td>"), std::string::npos);
    EXPECT_EQ(page.find('\x1b'), std::string::npos);
}

} // namespace
