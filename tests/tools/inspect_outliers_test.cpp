// SPDX-License-Identifier: Apache-2.0
// The lot outliers of zandrel-inspect on lots with a line's spread, made by
// zandrel-make-lot --spread: a clean lot lists hardly a unit, a unit whose
// white balance is 8 % off the lot's is listed, and the outliers are in
// --outliers FILE and first on the report's index page.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/le_bytes.h"
#include "tool_runner.h"
#include "zandrel_eeprom.h"

namespace {

// Made once for the file's tests: a lot of a line's normal spread.
constexpr unsigned kLotUnits = 2000;

class SpreadLot : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir_ = new TempDir;
        const std::string command = std::string(ZANDREL_MAKE_LOT) + " '" + dir_->file("lot") + "' " +
                                    std::to_string(kLotUnits) + " --spread";
        made_ = std::system(command.c_str()) == 0;
    }
    static void TearDownTestSuite()
    {
        delete dir_;
        dir_ = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(made_) << "zandrel-make-lot failed"; }

    static std::string unit_path(unsigned unit)
    {
        char name[32];
        std::snprintf(name, sizeof name, "lot/unit-%06u.bin", unit);
        return dir_->file(name);
    }
    // The lot's list with unit `replaced` read from `path` instead.
    static std::string list_with(const TempDir& here, unsigned replaced, const std::string& path)
    {
        std::string list;
        for (unsigned unit = 1; unit <= kLotUnits; ++unit)
            list += (unit == replaced ? path : unit_path(unit)) + "\n";
        write_text(here.file("lot.list"), list);
        return here.file("lot.list");
    }

    static TempDir* dir_;
    static bool made_;
};

TempDir* SpreadLot::dir_ = nullptr;
bool SpreadLot::made_ = false;

struct CsvRow {
    size_t rank;
    std::string file, figure;
    double mads;
};

// The --outliers file; file names here hold no comma or quote.
std::vector<CsvRow> read_outliers(const std::string& path)
{
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "rank,file,kind,figure,value,median,mad,mads");
    std::vector<CsvRow> rows;
    while (std::getline(in, line)) {
        std::vector<std::string> fields;
        std::istringstream s(line);
        for (std::string f; std::getline(s, f, ',');)
            fields.push_back(f);
        if (fields.size() != 8) {
            ADD_FAILURE() << line;
            continue;
        }
        rows.push_back({std::stoul(fields[0]), fields[1], fields[3], std::stod(fields[7])});
    }
    return rows;
}

struct OffCase {
    const char* name;
    size_t wb_offset; // 0: the lot as made
    double factor;    // of the golden module's value, where the lot is centred
    const char* figure;
};

const OffCase kOff[] = {
    {"clean lot", 0, 1.0, ""},
    {"R/G 8 % high", EEPROM_UNIT_WB1_OFFSET, 1.08, "wb_ratio1"},
    {"R/G 8 % low", EEPROM_UNIT_WB1_OFFSET, 0.92, "wb_ratio1"},
    {"B/G 8 % high", EEPROM_UNIT_WB3_OFFSET, 1.08, "wb_ratio3"},
    {"B/G 8 % low", EEPROM_UNIT_WB3_OFFSET, 0.92, "wb_ratio3"},
};

// About one unit in a thousand of a clean lot, and the unit 8 % off
// listed, with the white-balance figure it is off in.
TEST_F(SpreadLot, CleanLotListsFewUnitsAndOneEightPercentOff)
{
    constexpr unsigned kPlanted = 100; // QORIN
    for (const OffCase& c : kOff) {
        SCOPED_TRACE(c.name);
        TempDir here;
        std::vector<uint8_t> image = read_bytes(unit_path(kPlanted));
        std::string planted;
        if (c.wb_offset != 0) {
            const size_t golden = c.wb_offset - EEPROM_UNIT_WB1_OFFSET + EEPROM_GOLDEN_WB1_OFFSET;
            zandrel::write_le32(&image[c.wb_offset],
                                static_cast<uint32_t>(std::lround(zandrel::read_le32(&image[golden]) * c.factor)));
            planted = here.file("planted.bin");
            write_bytes(planted, image);
        }
        const std::string list = planted.empty() ? list_with(here, 0, "") : list_with(here, kPlanted, planted);
        const ToolRun run =
            run_tool({"--report", "none", "-j", "4", "--outliers", here.file("outliers.csv"), "--files-from", list});
        ASSERT_EQ(run.status, 0) << run.err;
        const std::vector<CsvRow> rows = read_outliers(here.file("outliers.csv"));
        std::set<std::string> others;
        for (const CsvRow& r : rows)
            if (r.file != planted)
                others.insert(r.file);
        // About one in a thousand: twice that leaves room for the draw of
        // one lot; k = 5 MADs listed ten times as many.
        EXPECT_LE(others.size(), kLotUnits / 500) << "false outliers in a clean lot";
        if (planted.empty())
            continue;
        const auto row = std::find_if(rows.begin(), rows.end(), [&](const CsvRow& r) { return r.file == planted; });
        ASSERT_NE(row, rows.end()) << "the unit 8 % off is not listed";
        EXPECT_EQ(row->figure, c.figure);
        EXPECT_GT(std::fabs(row->mads), 7.0);
        EXPECT_EQ(row->mads > 0, c.factor > 1);
        EXPECT_LE(row->rank, others.size() + 1);
    }
}

// The report's index shows the outliers first among the problems, ranked,
// each linked to its unit's page.
TEST(InspectOutliers, ReportShowsTheOutliersFirst)
{
    TempDir dir;
    const std::string command = std::string(ZANDREL_MAKE_LOT) + " '" + dir.file("lot") + "' 30 --spread";
    ASSERT_EQ(std::system(command.c_str()), 0);
    static const struct {
        unsigned unit;
        size_t offset;
        double factor;
    } kPlanted[] = {{4, EEPROM_UNIT_WB1_OFFSET, 1.12}, {7, EEPROM_UNIT_WB3_OFFSET, 1.30}};
    for (const auto& p : kPlanted) {
        const std::string path = dir.file("lot/unit-00000" + std::to_string(p.unit) + ".bin");
        std::vector<uint8_t> image = read_bytes(path);
        zandrel::write_le32(&image[p.offset],
                            static_cast<uint32_t>(std::lround(zandrel::read_le32(&image[p.offset]) * p.factor)));
        write_bytes(path, image);
    }
    // A note beside the images, first in the folder's order and passed
    // over: the outliers must still name their own units.
    write_text(dir.file("lot/README.txt"), "Lot 7 from line 3\n");
    const ToolRun run = run_tool({"--report", "none", "--html", dir.file("html"), dir.file("lot")});
    ASSERT_EQ(run.status, 3) << run.err; // the unit 30 % off fails its limits too
    const std::vector<uint8_t> bytes = read_bytes(dir.file("html/index.html"));
    const std::string page(bytes.begin(), bytes.end());
    const size_t section = page.find("<section id=\"outliers\">");
    const size_t units = page.find("<table id=\"units\"");
    ASSERT_NE(section, std::string::npos);
    ASSERT_NE(units, std::string::npos);
    EXPECT_LT(section, units);
    // First among the problems, before the lot's pictures.
    EXPECT_NE(page.find("<div id=\"problems\">\n<section id=\"outliers\">"), std::string::npos);
    EXPECT_LT(section, page.find("<h2>The lot</h2>"));
    const size_t first = page.find("<tr data-rank=\"1\">", section);
    const size_t second = page.find("<tr data-rank=\"2\">", section);
    ASSERT_NE(first, std::string::npos) << page.substr(section, 2000);
    ASSERT_NE(second, std::string::npos);
    // B/G 30 % high lies farther out than R/G 12 %.
    EXPECT_NE(page.find("<a href=\"units/000/unit-000007.bin.html\">unit-000007.bin</a>", first), std::string::npos);
    EXPECT_LT(page.find("unit-000007.bin", first), second);
    EXPECT_LT(page.find("unit-000004.bin", second), units);
    EXPECT_NE(page.find("wb_ratio3 ", first), std::string::npos);
}

} // namespace
