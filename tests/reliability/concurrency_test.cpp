// SPDX-License-Identifier: Apache-2.0
// Camera starts on several host threads at once. The plug-in keeps no state
// and takes no lock, so threads that each own their records must leave
// exactly the bytes that one thread alone leaves, and print the same lines.
// Built with ThreadSanitizer (the tsan preset) the test also shows that no
// two calls touch shared memory without order. The library is loaded with
// dlopen and reached only through its table, as the host reaches it; each
// start runs through the host model on records and an image copy of its
// own.
#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "camera_start.h"
#include "lsc_model.h"
#include "records.h"

namespace {

using OpenLib = const eeprom_operation_table* (*)(void);

constexpr int kThreads = 4;
constexpr int kStartsPerThread = 6;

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

// A whole camera start through the host model: fresh records in the
// host's pattern, the maker's default lens-shading record, every slot
// called. The host's actuator name stays as the fixture configured it.
zandrel_host::CameraStartResult camera_start(const zandrel_host::PluginOperations& plugin, const Scenario& s,
                                             const std::vector<uint8_t>& lsc_record)
{
    zandrel_host::CameraStartInput input;
    input.image = &s.eeprom.bytes();
    input.crc_flags = s.crc_flags;
    input.configure_actuator = false;
    input.width = s.width;
    input.height = s.height;
    input.lsc_record = &lsc_record;
    input.call_all = true;
    return zandrel_host::camera_start(plugin, input);
}

// The record pointers are each start's own addresses and the host model
// leaves its pattern there; everything else must match byte for byte.
bool same_bytes(const zandrel_host::CameraStartResult& a, const zandrel_host::CameraStartResult& b)
{
    return a.context == b.context && a.autofocus == b.autofocus && a.golden_wb == b.golden_wb &&
           a.lsc_after == b.lsc_after && a.actuator_pointer == b.actuator_pointer;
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
        plugin_.table = open_lib();
        ASSERT_NE(plugin_.table, nullptr);
        plugin_.qorin_actuator = static_cast<const char* const*>(dlsym(handle_, "QORIN_ACTUATOR"));
        plugin_.velta_actuator = static_cast<const char* const*>(dlsym(handle_, "VELTA_ACTUATOR"));
        ovrada_host_set_actuator_name("wv560");
    }
    void TearDown() override
    {
        ovrada_host_set_actuator_name(nullptr);
        if (handle_ != nullptr)
            dlclose(handle_);
    }

    void* handle_ = nullptr;
    zandrel_host::PluginOperations plugin_;
    // Golden gains in the EEPROM's scale and twelve rolloff tables.
    const std::vector<uint8_t> lsc_record_ = zandrel_host::make_lsc_record(zandrel_host::Maker::Qorin);
};

TEST_F(Concurrency, ThreadsGiveTheBytesAndLinesOfOneThread)
{
    const std::vector<Scenario> all = scenarios();

    // One thread alone: the reference bytes and lines of each scenario.
    std::vector<zandrel_host::CameraStartResult> reference;
    std::vector<std::vector<std::string>> reference_lines;
    for (const Scenario& s : all) {
        clear_captured_log();
        reference.push_back(camera_start(plugin_, s, lsc_record_));
        reference_lines.push_back(captured_texts());
        ASSERT_NE(reference.back().actuator_pointer, nullptr) << s.name;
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
                if (!same_bytes(camera_start(plugin_, all[which], lsc_record_), reference[which]))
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
