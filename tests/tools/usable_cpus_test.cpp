// SPDX-License-Identifier: Apache-2.0
// The default -j: the CPUs of the affinity mask, fewer under a cgroup v2
// cpu.max quota anywhere above the process.
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "usable_cpus.h"

namespace {

using zandrel_inspect::cgroup_quota_cpus;
using zandrel_inspect::cpus_of_cpu_max;
using zandrel_inspect::usable_cpus;

struct CpuMaxCase {
    const char* name;
    const char* text;
    unsigned cpus;
};

const CpuMaxCase kCpuMaxCases[] = {
    {"no quota", "max 100000\n", 0},
    {"two CPUs", "200000 100000\n", 2},
    {"one and a half rounds up", "150000 100000\n", 2},
    {"a tenth of a CPU is one", "10000 100000\n", 1},
    {"empty file", "", 0},
    {"no period", "200000\n", 0},
    {"not a number", "lots 100000\n", 0},
};

TEST(UsableCpus, CpuMaxQuotaInWholeCpus)
{
    for (const CpuMaxCase& c : kCpuMaxCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cpus_of_cpu_max(c.text), c.cpus);
    }
}

class CgroupTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        char name[] = "/tmp/zandrel-cgroup-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        root_ = name;
        mkdir((root_ + "/lot.slice").c_str(), 0755);
        mkdir((root_ + "/lot.slice/run.scope").c_str(), 0755);
    }
    void TearDown() override
    {
        for (const char* f : {"/lot.slice/run.scope/cpu.max", "/lot.slice/cpu.max"})
            std::remove((root_ + f).c_str());
        rmdir((root_ + "/lot.slice/run.scope").c_str());
        rmdir((root_ + "/lot.slice").c_str());
        rmdir(root_.c_str());
    }
    void write(const std::string& file, const std::string& text) { std::ofstream(root_ + file) << text; }
    std::string root_;
};

TEST_F(CgroupTree, TheSmallestQuotaFromTheProcessesCgroupUpCounts)
{
    const std::string self = "1:cpu:/ignored\n0::/lot.slice/run.scope\n";
    EXPECT_EQ(cgroup_quota_cpus(root_, self), 0u); // no cpu.max anywhere
    write("/lot.slice/run.scope/cpu.max", "max 100000\n");
    write("/lot.slice/cpu.max", "300000 100000\n");
    EXPECT_EQ(cgroup_quota_cpus(root_, self), 3u); // the parent's, though the scope has none
    write("/lot.slice/run.scope/cpu.max", "100000 100000\n");
    EXPECT_EQ(cgroup_quota_cpus(root_, self), 1u);
    EXPECT_EQ(cgroup_quota_cpus(root_, "1:cpu:/lot.slice\n"), 0u); // cgroup v1 only
}

TEST(UsableCpus, AffinityMaskOfOneCpuGivesOne)
{
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    int first = 0;
    while (!CPU_ISSET(first, &all))
        ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    const unsigned under_one = usable_cpus();
    ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
    EXPECT_EQ(under_one, 1u);
    EXPECT_LE(usable_cpus(), static_cast<unsigned>(CPU_COUNT(&all)));
}

} // namespace
