// SPDX-License-Identifier: Apache-2.0
// zandrel-inspect's figures against the plug-in itself: the same image run
// through the linked plug-in in this process must give, bit for bit, what
// the tool reports from its own camera start.
#include <gtest/gtest.h>

#include <cstring>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "common/le_bytes.h"
#include "direct_start.h"
#include "lsc_model.h"
#include "records.h"
#include "tool_runner.h"

namespace {

using nlohmann::json;
using zandrel_host::make_lsc_record;
using zandrel_host::Maker;

// The float the JSON holds (the nearest double of a float, or "inf"/"nan").
float as_float(const json& j)
{
    if (j.is_string()) {
        const std::string s = j.get<std::string>();
        return s == "nan" ? NAN : s == "inf" ? INFINITY : -INFINITY;
    }
    return static_cast<float>(j.get<double>());
}

// Same bits, so that NaN equals NaN and 0 differs from -0.
::testing::AssertionResult same_bits(float expected, float actual)
{
    if (std::memcmp(&expected, &actual, sizeof expected) == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "expected " << expected << ", the tool reports " << actual;
}

std::vector<uint8_t> qorin_image()
{
    return read_bytes(sample_path("qorin.bin"));
}

// The QORIN sample with another maker id; 0 keeps its own.
std::vector<uint8_t> sample_with_maker_id(uint8_t maker_id)
{
    std::vector<uint8_t> image = qorin_image();
    if (maker_id != 0)
        image[EEPROM_MAKER_ID_OFFSET] = maker_id;
    return image;
}

void put_le32(std::vector<uint8_t>& image, size_t offset, uint32_t value)
{
    zandrel::write_le32(&image[offset], value);
}

void fill_plane(std::vector<uint8_t>& image, int plane, uint16_t value)
{
    for (int i = 0; i < EEPROM_LSC_MESH_NODES; ++i) {
        const size_t at = EEPROM_LSC_PLANE0_OFFSET + EEPROM_LSC_PLANE_BYTES * plane + 2 * i;
        image[at] = static_cast<uint8_t>(value);
        image[at + 1] = static_cast<uint8_t>(value >> 8);
    }
}

// Damaged or unusual units fail their limits: the exit status says whether
// any did (3) or all passed (0).
json run_json(const std::vector<std::string>& args)
{
    const ToolRun run = run_tool(args);
    EXPECT_EQ(run.err, "");
    const json doc = json::parse(run.out);
    bool all_pass = true;
    for (const json& unit : doc["units"])
        all_pass = all_pass && unit["verdict"] == "pass";
    EXPECT_EQ(run.status, all_pass ? 0 : 3) << run.err;
    return doc;
}

// The tool's report of one camera start compared with the test's own start
// of the same image and record, item by item.
void expect_same_start(const json& unit, const DirectStart& d)
{
    const calib_context& ctx = *d.ctx;
    for (int i = 0; i < CALIB_ITEM_COUNT; ++i)
        EXPECT_EQ(unit["calib_items"][i]["offered"].get<bool>(), ctx.calib_items[i] == 1) << "item " << i;

    const uint16_t words[9] = {d.af->af_module_id, d.af->infinity_pos1, d.af->infinity_pos2,
                               d.af->af_word3,     d.af->af_word4,      d.af->af_word5,
                               d.af->af_word6,     d.af->af_word7,      d.af->af_word8};
    const char* names[9] = {"af_module_id", "infinity_pos1", "infinity_pos2", "af_word3", "af_word4",
                            "af_word5",     "af_word6",      "af_word7",      "af_word8"};
    for (int w = 0; w < 9; ++w) {
        EXPECT_EQ(unit["autofocus"][names[w]]["value"].get<unsigned>(), words[w]) << names[w];
        EXPECT_EQ(unit["autofocus"][names[w]]["written"].get<bool>(), words[w] != 0xA5A5) << names[w];
    }

    const json& wb = unit["white_balance"];
    for (int e = 0; e < WB_RATIO_ENTRIES; ++e) {
        EXPECT_TRUE(same_bits(ctx.wb_ratio1[e], as_float(wb["wb_ratio1"][e])));
        EXPECT_TRUE(same_bits(ctx.wb_ratio2[e], as_float(wb["wb_ratio2"][e])));
    }
    EXPECT_TRUE(same_bits(ctx.wb_ratio3, as_float(wb["wb_ratio3"])));
    EXPECT_TRUE(same_bits(ctx.wb_ratio1[0], as_float(wb["unit"][0]["ratio"])));
    // The three arrays lie back to back; the host's pattern marks them unwritten.
    const std::vector<uint8_t> untouched(3 * sizeof d.golden->golden_wb1, 0xA5);
    const bool golden_written = std::memcmp(d.golden->golden_wb1, untouched.data(), untouched.size()) != 0;
    EXPECT_EQ(wb["golden_written"].get<bool>(), golden_written);
    if (golden_written)
        for (int e = 0; e < WB_RATIO_ENTRIES; ++e) {
            EXPECT_TRUE(same_bits(d.golden->golden_wb1[e], as_float(wb["golden_wb1"][e])));
            EXPECT_TRUE(same_bits(d.golden->golden_wb2[e], as_float(wb["golden_wb2"][e])));
            EXPECT_TRUE(same_bits(d.golden->golden_wb3[e], as_float(wb["golden_wb3"][e])));
        }

    if (d.actuator == nullptr)
        EXPECT_TRUE(unit["module"]["actuator_name"].is_null());
    else
        EXPECT_EQ(unit["module"]["actuator_name"].get<std::string>(), d.actuator);

    const json& lsc = unit["lens_shading"];
    for (int n = 0; n < LSC_ROLLOFF_TABLE_COUNT; ++n)
        for (int c = 0; c < ROLLOFF_PLANE_COUNT; ++c)
            for (int k = 0; k < ROLLOFF_MODE_MESH_ENTRIES; ++k)
                ASSERT_TRUE(same_bits(d.rolloff_after(n, c, k), as_float(lsc["rolloff_after"][n]["planes"][c][k])))
                    << "table " << n << ", plane " << c << ", entry " << k;
    for (int c = 0; c < ROLLOFF_PLANE_COUNT; ++c)
        for (int i = 0; i < ROLLOFF_PLANE_ENTRIES; ++i)
            ASSERT_TRUE(same_bits(d.golden_after(c, i), as_float(lsc["golden_table_after"][c][i])))
                << "golden plane " << c << ", entry " << i;
    for (int c = 0; c < ROLLOFF_PLANE_COUNT; ++c) {
        float lo = INFINITY, hi = -INFINITY;
        for (int k = 0; k < ROLLOFF_MODE_MESH_ENTRIES; ++k) {
            ASSERT_TRUE(same_bits(d.ratio[c][k], as_float(lsc["ratio"][c][k])));
            if (std::isfinite(d.ratio[c][k])) {
                lo = std::fmin(lo, d.ratio[c][k]);
                hi = std::fmax(hi, d.ratio[c][k]);
            }
        }
        if (std::isfinite(lo)) {
            EXPECT_TRUE(same_bits(lo, as_float(lsc["channels"][c]["ratio"]["min"])));
            EXPECT_TRUE(same_bits(hi, as_float(lsc["channels"][c]["ratio"]["max"])));
        }
    }

    std::vector<std::string> texts;
    for (const json& line : unit["log"]) {
        EXPECT_EQ(line["priority"].get<int>(), 6);
        EXPECT_EQ(line["tag"].get<std::string>(), "ovrada-sensor");
        texts.push_back(line["text"].get<std::string>());
    }
    EXPECT_EQ(texts, d.log);
}

struct StartCase {
    const char* name;
    uint8_t maker_id; // written into the qorin sample; 0 keeps it
    uint8_t crc_flags;
    std::optional<std::string> actuator;
    int32_t width, height;
    Maker record; // the built-in record the tool should choose
    const char* kind_name;
    const char* decided_by;
};

const StartCase kStartCases[] = {
    {"qorin sample, all sections correct", 0, 0x1E, std::nullopt, 4208, 3120, Maker::Qorin, "MODULE_QORIN", "maker id"},
    {"golden data in software: no autofocus, golden arrays kept", 0, 0x1A, std::nullopt, 4208, 3120, Maker::Qorin,
     "MODULE_QORIN", "maker id"},
    {"vendor CRC failed: nothing offered, tables untouched", 0, 0x1C, std::nullopt, 4208, 3120, Maker::Qorin,
     "MODULE_QORIN", "maker id"},
    {"cropped mode 4144x2332", 0, 0x1E, std::nullopt, 4144, 2332, Maker::Qorin, "MODULE_QORIN", "maker id"},
    {"binned mode 1024x576", 0, 0x1E, std::nullopt, 1024, 576, Maker::Qorin, "MODULE_QORIN", "maker id"},
    {"size outside every mode, negative", 0, 0x1E, std::nullopt, -4208, 2147483647, Maker::Qorin, "MODULE_QORIN", "maker id"},
    {"unknown id 0x12, host configured wv560: VELTA by name", 0x12, 0x1E, "wv560", 4208, 3120, Maker::Velta,
     "MODULE_VELTA", "actuator name"},
    {"unknown id 0x12, no actuator: not supported", 0x12, 0x1E, std::nullopt, 4208, 3120, Maker::Qorin,
     "MODULE_NOT_SUPPORTED", "neither"},
    {"id 'S' wins over the configured ak7345", 0x53, 0x1E, "ak7345", 4208, 3120, Maker::Velta, "MODULE_VELTA", "maker id"},
};

TEST(InspectReport, FiguresMatchThePluginsOwnStart)
{
    for (const StartCase& c : kStartCases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::vector<uint8_t> image = sample_with_maker_id(c.maker_id);
        write_bytes(dir.file("unit.bin"), image);
        std::vector<std::string> args = {"--json", "-", "--crc-flags", std::to_string(c.crc_flags), "--mode",
                                         std::to_string(c.width) + "x" + std::to_string(c.height), dir.file("unit.bin")};
        if (c.actuator) {
            args.insert(args.begin(), *c.actuator);
            args.insert(args.begin(), "--actuator");
        }
        const json doc = run_json(args);
        ASSERT_EQ(doc["units"].size(), 1u);
        const json& unit = doc["units"][0];
        EXPECT_EQ(unit["module"]["kind_name"].get<std::string>(), c.kind_name);
        EXPECT_EQ(unit["module"]["decided_by"].get<std::string>(), c.decided_by);
        EXPECT_EQ(unit["lens_shading"]["correction_consistent"].is_null(),
                  !unit["lens_shading"]["applied"].get<bool>());
        const DirectStart d =
            run_direct_start(image, make_lsc_record(c.record), c.crc_flags, c.actuator, c.width, c.height);
        expect_same_start(unit, d);
    }
}

// An autofocus word the plug-in writes as 0xA5A5, the host's own filler, is
// a written word with its value: whether a word was written comes from the
// writes, not from a comparison with the filler.
struct FillerWordCase {
    const char* name;
    uint8_t maker_id; // 0: the sample's own (QORIN)
    int af_slot;      // the EEPROM autofocus slot set to 0xA5A5
    const char* word;
    bool written;
    int status; // 3: the word fails its limit
};

const FillerWordCase kFillerWordCases[] = {
    {"QORIN writes infinity_pos1 as 0xA5A5, above its limit", 0, 0, "infinity_pos1", true, 3},
    {"VELTA writes af_word6 (not limited) as 0xA5A5", 0x43, 5, "af_word6", true, 0},
    {"QORIN leaves af_word6 alone whatever its slot holds", 0, 5, "af_word6", false, 0},
};

TEST(InspectReport, WordWrittenAsTheHostsFillerIsWrittenWithItsValue)
{
    for (const FillerWordCase& c : kFillerWordCases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::vector<uint8_t> image = sample_with_maker_id(c.maker_id);
        zandrel::write_le16(&image[EEPROM_AF_OFFSET + EEPROM_AF_SLOT_STRIDE * c.af_slot], 0xA5A5);
        write_bytes(dir.file("unit.bin"), image);

        const json word = run_json({"--json", "-", dir.file("unit.bin")})["units"][0]["autofocus"][c.word];
        EXPECT_EQ(word["written"].get<bool>(), c.written);
        EXPECT_EQ(word["value"].get<unsigned>(), 0xA5A5u);

        const ToolRun run = run_tool({"--report", "none", "--jsonl", "-", dir.file("unit.bin")});
        const json row = json::parse(run.out.substr(0, run.out.find('\n')));
        EXPECT_EQ(run.status, c.status);
        if (c.written)
            EXPECT_EQ(row[c.word], json(42405.0));
        else
            EXPECT_TRUE(row[c.word].is_null());
    }
}

TEST(InspectReport, SlotsFollowTheItemsOfferedUnlessAllAreAskedFor)
{
    // Lens-shading CRC bit clear: a host skips slot 5.
    const json offered = run_json({"--json", "-", "--crc-flags", "0x0E", sample_path("qorin.bin")})["units"][0];
    EXPECT_EQ(offered["camera_start"]["slots_called"].get<std::vector<int>>(), (std::vector<int>{0, 1, 3, 4, 8}));
    EXPECT_FALSE(offered["lens_shading"]["applied"].get<bool>());
    EXPECT_TRUE(offered["lens_shading"]["rolloff_after"] == offered["lens_shading"]["rolloff_before"]);

    // Called anyway, slot 5 gives what it gives when offered: it reads no CRC bit.
    const json all =
        run_json({"--json", "-", "--crc-flags", "0x0E", "--all-slots", sample_path("qorin.bin")})["units"][0];
    EXPECT_EQ(all["camera_start"]["slots_called"].get<std::vector<int>>(), (std::vector<int>{0, 1, 3, 4, 5, 8}));
    const DirectStart d = run_direct_start(qorin_image(), make_lsc_record(Maker::Qorin), 0x1E, std::nullopt, 4208, 3120);
    for (int n = 0; n < LSC_ROLLOFF_TABLE_COUNT; ++n)
        for (int c = 0; c < ROLLOFF_PLANE_COUNT; ++c)
            for (int k = 0; k < ROLLOFF_MODE_MESH_ENTRIES; ++k)
                ASSERT_TRUE(
                    same_bits(d.rolloff_after(n, c, k), as_float(all["lens_shading"]["rolloff_after"][n]["planes"][c][k])));
}

TEST(InspectReport, GivenRecordIsUsedAsTheHostFilledIt)
{
    // Exactly the bytes the plug-in may touch, and a golden table of another
    // maker: the tool must take the file as it is.
    TempDir dir;
    std::vector<uint8_t> record = make_lsc_record(Maker::Velta);
    record.resize(LSC_TUNE_MIN_SIZE);
    write_bytes(dir.file("record.bin"), record);
    const json doc = run_json({"--json", "-", "--lsc-record", dir.file("record.bin"), sample_path("qorin.bin")});
    const json& unit = doc["units"][0];
    EXPECT_NE(unit["camera_start"]["lsc_record"].get<std::string>().find("record.bin (62936 bytes)"),
              std::string::npos);
    expect_same_start(unit, run_direct_start(qorin_image(), record, 0x1E, std::nullopt, 4208, 3120));
}

TEST(InspectReport, TextReportShowsTheModuleWhiteBalanceAndLogcatLines)
{
    const ToolRun run = run_tool({sample_path("qorin.bin")});
    ASSERT_EQ(run.status, 0) << run.err;
    const DirectStart d = run_direct_start(qorin_image(), make_lsc_record(Maker::Qorin), 0x1E, std::nullopt, 4208, 3120);
    const std::string& out = run.out;
    EXPECT_NE(out.find("  maker id     0x4F ('O')\n"), std::string::npos);
    EXPECT_NE(out.find("  kind         0 MODULE_QORIN, decided by the maker id\n"), std::string::npos);
    EXPECT_NE(out.find("  actuator     \"ak7345\" (stored by slot 8)\n"), std::string::npos);
    EXPECT_NE(out.find("slots called: 0 1 3 4 5 8\n"), std::string::npos);
    char wb[64];
    std::snprintf(wb, sizeof wb, "%.6f  wb_ratio1[0..11]", static_cast<double>(d.ctx->wb_ratio1[0]));
    EXPECT_NE(out.find(wb), std::string::npos) << wb;
    EXPECT_NE(out.find("check: golden table / 4095 and every table = host table x ratio, renormalised: yes"),
              std::string::npos);
    EXPECT_NE(out.find("Warnings\n  none\n"), std::string::npos);
    // Every plug-in line, in order, as logcat shows it.
    std::string expected_log = "Plug-in log (" + std::to_string(d.log.size()) + " lines)\n";
    for (std::string text : d.log) {
        text.pop_back(); // the newline
        expected_log += "E ovrada-sensor: " + text + "\n";
    }
    EXPECT_NE(out.find(expected_log), std::string::npos) << out;
    EXPECT_NE(out.find("E ovrada-sensor: zandrel_get_calibration_items:570 manufacturer->id = 0x4F\n"),
              std::string::npos);
}

TEST(InspectReport, HexDumpReadsAsTheSameImage)
{
    TempDir dir;
    write_text(dir.file("qorin.hex"), hex_dump(qorin_image()));
    json raw = run_json({"--json", "-", sample_path("qorin.bin")})["units"][0];
    json hex = run_json({"--json", "-", dir.file("qorin.hex")})["units"][0];
    EXPECT_EQ(hex["format"].get<std::string>(), "hex text");
    EXPECT_EQ(raw["format"].get<std::string>(), "raw binary");
    for (json* unit : {&raw, &hex}) {
        unit->erase("file");
        unit->erase("format");
    }
    EXPECT_TRUE(raw == hex);
}

struct WarningCase {
    const char* name;
    void (*damage)(std::vector<uint8_t>& image);
    std::vector<std::string> args;
    const char* warning; // a part of one warning
};

const WarningCase kWarningCases[] = {
    {"unit white-balance value 0", [](std::vector<uint8_t>& im) { put_le32(im, EEPROM_UNIT_WB1_OFFSET, 0); }, {},
     "unit white-balance value 1 (byte 2440) is 0x00000000: invalid"},
    {"unit white-balance value all ones",
     [](std::vector<uint8_t>& im) { put_le32(im, EEPROM_UNIT_WB3_OFFSET, 0xFFFFFFFFu); }, {},
     "unit white-balance value 3 (byte 2448) is 0xFFFFFFFF: invalid"},
    {"golden white-balance value all ones",
     [](std::vector<uint8_t>& im) { put_le32(im, EEPROM_GOLDEN_WB2_OFFSET, 0xFFFFFFFFu); }, {},
     "golden white-balance value 2 (byte 648) is 0xFFFFFFFF"},
    {"erased plane of 0xFFFF", [](std::vector<uint8_t>& im) { fill_plane(im, 2, 0xFFFF); }, {},
     "lens-shading plane 2 (bytes 3404-3845) is erased: all 0xFFFF"},
    {"erased plane of 0", [](std::vector<uint8_t>& im) { fill_plane(im, 1, 0); }, {},
     "lens-shading plane 1 (bytes 2962-3403) is erased: all 0"},
    {"unit gain 0 gives an infinite ratio", [](std::vector<uint8_t>& im) { fill_plane(im, 3, 0); }, {},
     "channel 3: unit gain 0 at 130 nodes of the mode mesh"},
    {"ratio far from 1",
     [](std::vector<uint8_t>& im) {
         // Half the unit's gain in plane 0: golden/unit about 2.
         for (int i = 0; i < EEPROM_LSC_MESH_NODES; ++i) {
             const size_t at = EEPROM_LSC_PLANE0_OFFSET + 2 * i;
             const unsigned v = (im[at] | im[at + 1] << 8) / 2;
             im[at] = static_cast<uint8_t>(v);
             im[at + 1] = static_cast<uint8_t>(v >> 8);
         }
     },
     {}, "channel 0: golden/unit ratio"},
    {"unknown maker id decided by the actuator name",
     [](std::vector<uint8_t>& im) { im[EEPROM_MAKER_ID_OFFSET] = 0x12; }, {"--actuator", "ak7345"},
     "maker id 0x12 is none of the known ids"},
};

TEST(InspectReport, WarnsWhereDataLookWrongAndGoesOn)
{
    for (const WarningCase& c : kWarningCases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::vector<uint8_t> image = qorin_image();
        c.damage(image);
        write_bytes(dir.file("unit.bin"), image);
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--json", "-", dir.file("unit.bin")});
        const json doc = run_json(args);
        std::string all;
        for (const json& w : doc["units"][0]["warnings"])
            all += w.get<std::string>() + "\n";
        EXPECT_NE(all.find(c.warning), std::string::npos) << all;

        std::vector<std::string> text_args = c.args;
        text_args.push_back(dir.file("unit.bin"));
        const ToolRun text = run_tool(text_args);
        // Looked at and judged, never refused.
        EXPECT_EQ(text.status, doc["units"][0]["verdict"] == "pass" ? 0 : 3);
        EXPECT_NE(text.out.find(std::string("  WARNING: ")), std::string::npos);
    }
}

TEST(InspectReport, SummaryCountsVerdictsAndMakers)
{
    TempDir dir;
    std::vector<uint8_t> odd = qorin_image();
    put_le32(odd, EEPROM_UNIT_WB1_OFFSET, 2 * 2359); // twice the sample's value
    write_bytes(dir.file("odd.bin"), odd);
    const std::vector<std::string> images = {sample_path("qorin.bin"), sample_path("velta.bin"), dir.file("odd.bin")};

    std::vector<std::string> args = {"--json", "-"};
    args.insert(args.end(), images.begin(), images.end());
    const json doc = run_json(args);
    ASSERT_EQ(doc["units"].size(), 3u);
    EXPECT_EQ(doc["units"][2]["verdict"], "fail");
    EXPECT_EQ(doc["units"][2]["failed_limits"], json::array({"wb_unit_over_golden1 2.0223 above 1.15"}));
    const json& summary = doc["summary"];
    EXPECT_EQ(summary["units"], 3);
    EXPECT_EQ(summary["pass"], 2);
    EXPECT_EQ(summary["fail"], 1);
    EXPECT_EQ(summary["makers"], json({{"MODULE_QORIN", 2}, {"MODULE_VELTA", 1}}));
    EXPECT_EQ(summary["limits_failed"], json({{"wb_unit_over_golden1", 1}}));
    // Two units of a maker are no ground for an outlier; one VELTA among
    // QORIN units is none either: makers are judged apart.
    EXPECT_EQ(summary["outliers"], json::array());

    const ToolRun text = run_tool(images);
    ASSERT_EQ(text.status, 3);
    // One report per unit as it completes, then the summary.
    EXPECT_EQ(text.out.find("== " + images[0] + " =="), 0u);
    const size_t table = text.out.find("== Lot summary: 3 units: 2 pass, 1 fail, 0 error ==");
    ASSERT_NE(table, std::string::npos) << text.out;
    EXPECT_LT(text.out.find("== " + images[2] + " =="), table);
    EXPECT_NE(text.out.find("verdict        fail: wb_unit_over_golden1 2.0223 above 1.15"), std::string::npos);
    EXPECT_EQ(text.out.find("fewer than half"), std::string::npos);
}

TEST(InspectReport, SampleCommandRemakesTheShippedSamples)
{
    for (const char* maker : {"qorin", "velta"}) {
        SCOPED_TRACE(maker);
        TempDir dir;
        const ToolRun run = run_tool({"--sample", maker, "-o", dir.file("made.bin")});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(read_bytes(dir.file("made.bin")), read_bytes(sample_path(std::string(maker) + ".bin")));
        EXPECT_EQ(dir.contents(), std::vector<std::string>{"made.bin"});
    }
}

} // namespace

TEST(InspectReport, PluginOptionRunsTheLoadedFilesOwnCode)
{
    // The loaded file names the module VELTA only when its call of its own
    // exported rescaler reaches its own code, not the tool's linked copy.
    const json unit =
        run_json({"--json", "-", "--plugin", ZANDREL_SELF_CALLING_PLUGIN, sample_path("qorin.bin")})["units"][0];
    EXPECT_EQ(unit["module"]["kind_name"].get<std::string>(), "MODULE_VELTA");
    EXPECT_EQ(unit["module"]["actuator_name"].get<std::string>(), "wv560");
    EXPECT_EQ(unit["camera_start"]["slots_called"].get<std::vector<int>>(), (std::vector<int>{8}));
}
