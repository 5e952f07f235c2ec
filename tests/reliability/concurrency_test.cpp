// Camera starts on several host threads at once. The plug-in keeps no state
// and takes no lock, so threads that each own their records must leave
// exactly the bytes that one thread alone leaves, and print the same lines.
// Built with ThreadSanitizer (the tsan preset) the test also shows that no
// two calls touch shared memory without order. The library is loaded with
// dlopen and reached only through its table, as the host reaches it; the
// EEPROM images are shared, read-only, between the threads.
#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "records.h"

namespace {

using OpenLib = const eeprom_operation_table* (*)(void);

constexpr int kThreads = 4;
constexpr int kStartsPerThread = 6;

// A host's record of `size` bytes, word-aligned, filled with a pattern that
// differs from byte to byte.
std::vector<uint32_t> pattern_record(size_t size, uint32_t seed)
{
    std::vector<uint32_t> words((size + 3) / 4);
    for (size_t i = 0; i < words.size(); ++i)
        words[i] = static_cast<uint32_t>(i) * 2654435761u + seed;
    return words;
}

// One camera module and sensor mode.
struct Scenario {
    const char* name;
    EepromImage eeprom;
    uint8_t crc_flags;
    int32_t width;
    int32_t height;
};

std::vector<Scenario> scenarios()
{
    std::vector<Scenario> all;
    const uint8_t all_crc = CRC_MODULEVENDOR_MASK | CRC_GOLDENMODULEDATA_MASK | CRC_WB_MASK | CRC_LSC_MASK;
    // Ids 'O' and 'S' decide the maker; 0x12 leaves it to the configured
    // actuator, "wv560" for the whole test.
    const struct {
        const char* name;
        uint8_t id;
        uint8_t crc;
        int32_t width;
        int32_t height;
    } kModes[] = {
        {"qorin full array", 0x4F, all_crc, 4208, 3120},
        {"velta video crop", 0x53, all_crc, 4144, 2332},
        {"by actuator, binned, golden in software", 0x12, all_crc & ~CRC_GOLDENMODULEDATA_MASK, 1024, 576},
    };
    for (const auto& m : kModes) {
        Scenario s{m.name, EepromImage(), m.crc, m.width, m.height};
        s.eeprom.id(m.id).unit_wb(4000, 4100, 4200).golden_wb(4095, 819, 273);
        for (int slot = 0; slot < EEPROM_AF_SLOT_COUNT; ++slot)
            s.eeprom.le32(EEPROM_AF_OFFSET + EEPROM_AF_SLOT_STRIDE * slot, 0x10100u + 0x41u * slot + m.id);
        s.eeprom.le16(EEPROM_AF_EXTRA_WORD1_OFFSET, 0x321).le16(EEPROM_AF_EXTRA_WORD2_OFFSET, 0x654);
        // A shaded lens: gains from about 0.73 to 1.22, different per plane.
        for (int i = 0; i < EEPROM_LSC_PLANE_COUNT * EEPROM_LSC_MESH_NODES; ++i)
            s.eeprom.le16(EEPROM_LSC_PLANE0_OFFSET + 2 * i, static_cast<uint16_t>(3000 + (i * 13 + m.id) % 2000));
        all.push_back(s);
    }
    return all;
}

// The records of one camera start and what the host reads back.
struct StartResult {
    std::vector<uint32_t> ctx;
    std::vector<uint32_t> af;
    std::vector<uint32_t> golden;
    std::vector<uint32_t> lsc;
    const char* actuator = nullptr;
};

// Fresh records, then slots 0, 1, 3, 5 and 8 in this order.
StartResult camera_start(const eeprom_operation_table* table, const Scenario& s)
{
    StartResult r;
    r.ctx = pattern_record(sizeof(calib_context), 0x11);
    r.af = pattern_record(sizeof(af_tune_record), 0x22);
    r.golden = pattern_record(sizeof(wb_golden_record), 0x33);
    r.lsc = pattern_record(LSC_TUNE_MIN_SIZE, 0x44);
    // Golden gains in the EEPROM's scale, rolloff gains from 1.0 up.
    uint8_t* lsc = reinterpret_cast<uint8_t*>(r.lsc.data());
    auto* golden_table = reinterpret_cast<rolloff_table*>(lsc + LSC_GOLDEN_TABLE_OFFSET);
    for (int p = 0; p < ROLLOFF_PLANE_COUNT; ++p)
        for (int k = 0; k < ROLLOFF_PLANE_ENTRIES; ++k)
            golden_table->plane[p][k] = 4095.0f - static_cast<float>((k * 7 + p) % 400);
    for (int t = 0; t < LSC_ROLLOFF_TABLE_COUNT; ++t) {
        auto* table_n = reinterpret_cast<rolloff_table*>(lsc + LSC_ROLLOFF_TABLE_OFFSET(t));
        for (int p = 0; p < ROLLOFF_PLANE_COUNT; ++p)
            for (int k = 0; k < ROLLOFF_MODE_MESH_ENTRIES; ++k)
                table_n->plane[p][k] = 1.0f + static_cast<float>((k + 7 * p + t) % 13) / 64.0f;
    }

    auto* ctx = reinterpret_cast<calib_context*>(r.ctx.data());
    ctx->crc_flags = s.crc_flags;
    ctx->eeprom_buf = s.eeprom.data();
    ctx->wb_golden_ptr = reinterpret_cast<wb_golden_record*>(r.golden.data());
    ctx->lsc_tune_ptr = r.lsc.data();
    ctx->af_tune_ptr = reinterpret_cast<af_tune_record*>(r.af.data());
    ctx->output_width = s.width;
    ctx->output_height = s.height;

    table->get_calibration_items(ctx);
    table->format_calibration_data(ctx);
    table->autofocus_calibration(ctx);
    table->lensshading_calibration(ctx);
    table->get_actuator_name(ctx, &r.actuator);
    // The record pointers are this start's own addresses; everything else
    // must match byte for byte.
    ctx->eeprom_buf = nullptr;
    ctx->wb_golden_ptr = nullptr;
    ctx->lsc_tune_ptr = nullptr;
    ctx->af_tune_ptr = nullptr;
    return r;
}

bool same_bytes(const StartResult& a, const StartResult& b)
{
    return a.ctx == b.ctx && a.af == b.af && a.golden == b.golden && a.lsc == b.lsc && a.actuator == b.actuator;
}

class Concurrency : public HostTest {
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        handle_ = dlopen(ZANDREL_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle_, nullptr) << dlerror();
        auto open_lib = reinterpret_cast<OpenLib>(dlsym(handle_, "zandrel_eeprom_open_lib"));
        ASSERT_NE(open_lib, nullptr) << dlerror();
        table_ = open_lib();
        ASSERT_NE(table_, nullptr);
        ovrada_host_set_actuator_name("wv560");
    }
    void TearDown() override
    {
        ovrada_host_set_actuator_name(nullptr);
        if (handle_ != nullptr)
            dlclose(handle_);
    }

    void* handle_ = nullptr;
    const eeprom_operation_table* table_ = nullptr;
};

TEST_F(Concurrency, ThreadsGiveTheBytesAndLinesOfOneThread)
{
    const std::vector<Scenario> all = scenarios();

    // One thread alone: the reference bytes and lines of each scenario.
    std::vector<StartResult> reference;
    std::vector<std::vector<std::string>> reference_lines;
    for (const Scenario& s : all) {
        clear_captured_log();
        reference.push_back(camera_start(table_, s));
        reference_lines.push_back(captured_texts());
        ASSERT_NE(reference.back().actuator, nullptr) << s.name;
    }
    // The scenarios differ, so a thread that ran another's would show.
    ASSERT_FALSE(same_bytes(reference[0], reference[1]));
    ASSERT_FALSE(same_bytes(reference[1], reference[2]));

    // Thread i runs scenario (i + n) % 3 in its n-th start, so that every
    // scenario runs on several threads at the same moment.
    clear_captured_log();
    std::atomic<int> waiting{kThreads};
    std::vector<std::vector<int>> mismatches(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            waiting.fetch_sub(1);
            while (waiting.load() > 0)
                std::this_thread::yield();
            for (int n = 0; n < kStartsPerThread; ++n) {
                const size_t which = static_cast<size_t>(i + n) % all.size();
                if (!same_bytes(camera_start(table_, all[which]), reference[which]))
                    mismatches[static_cast<size_t>(i)].push_back(n);
            }
        });
    }
    for (std::thread& t : threads)
        t.join();

    for (int i = 0; i < kThreads; ++i)
        EXPECT_TRUE(mismatches[static_cast<size_t>(i)].empty())
            << "thread " << i << " differs from one thread alone in " << mismatches[static_cast<size_t>(i)].size()
            << " of its starts";

    // Lines of different threads interleave; as a whole they are the
    // reference lines, each as often as its scenario ran.
    std::vector<std::string> expected;
    for (int i = 0; i < kThreads; ++i)
        for (int n = 0; n < kStartsPerThread; ++n) {
            const std::vector<std::string>& lines = reference_lines[static_cast<size_t>(i + n) % all.size()];
            expected.insert(expected.end(), lines.begin(), lines.end());
        }
    std::vector<std::string> got = captured_texts();
    std::sort(expected.begin(), expected.end());
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, expected);
    // The unknown id makes slots 0, 1, 3 and 8 each ask the host once per
    // start, from whichever thread runs it; the host's counter is atomic.
    unsigned unknown_id_starts = 1; // the reference
    for (int i = 0; i < kThreads; ++i)
        for (int n = 0; n < kStartsPerThread; ++n)
            unknown_id_starts += static_cast<size_t>(i + n) % all.size() == 2 ? 1u : 0u;
    EXPECT_EQ(ovrada_host_actuator_name_calls(), 4u * unknown_id_starts);
}

} // namespace
