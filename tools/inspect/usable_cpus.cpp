// SPDX-License-Identifier: Apache-2.0
#include "usable_cpus.h"

#include <sched.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace zandrel_inspect {

namespace {

std::string file_text(const std::string& path)
{
    // A file that cannot be opened yields an empty string, which cpus_of_cpu_max reads as no
    // quota, so a cgroup level without a cpu.max simply sets no limit.
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

unsigned affinity_cpus()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    // The call fails when the kernel's mask does not fit cpu_set_t. The fallback may return 0,
    // which usable_cpus raises to 1.
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return std::thread::hardware_concurrency();
    return static_cast<unsigned>(CPU_COUNT(&set));
}

} // namespace

unsigned cpus_of_cpu_max(const std::string& text)
{
    std::istringstream in(text);
    std::string quota;
    unsigned long long period = 0;
    if (!(in >> quota >> period) || quota == "max" || period == 0)
        return 0;
    char* end = nullptr;
    const unsigned long long q = std::strtoull(quota.c_str(), &end, 10);
    if (end == quota.c_str() || *end != '\0' || q == 0)
        return 0;
    // Rounds up, so "150000 100000" gives (150000 + 99999) / 100000 = 2 and half a CPU still gives
    // 1. The cap keeps the cast to unsigned in range.
    return static_cast<unsigned>(std::min<unsigned long long>((q + period - 1) / period, 1u << 20));
}

unsigned cgroup_quota_cpus(const std::string& cgroup_root, const std::string& proc_self_cgroup)
{
    std::istringstream lines(proc_self_cgroup);
    std::string path;
    for (std::string line; std::getline(lines, line);)
        if (line.compare(0, 3, "0::") == 0)
            path = line.substr(3);
    if (path.empty() || path[0] != '/' || path.find("/..") != std::string::npos)
        return 0;
    unsigned fewest = 0;
    // Walks from the process's own cgroup to the root, because a quota on a parent binds its
    // children too: "/a/b" reads cpu.max in /a/b, then /a, then /. Levels giving 0 are skipped, as
    // 0 means no quota here.
    for (;;) {
        const unsigned cpus = cpus_of_cpu_max(file_text(cgroup_root + path + (path == "/" ? "" : "/") + "cpu.max"));
        if (cpus > 0 && (fewest == 0 || cpus < fewest))
            fewest = cpus;
        if (path == "/")
            break;
        const size_t slash = path.find_last_of('/');
        path = slash == 0 ? "/" : path.substr(0, slash);
    }
    return fewest;
}

unsigned usable_cpus()
{
    unsigned cpus = affinity_cpus();
    const unsigned quota = cgroup_quota_cpus("/sys/fs/cgroup", file_text("/proc/self/cgroup"));
    if (quota > 0)
        cpus = std::min(cpus, quota);
    return std::max(1u, cpus);
}

} // namespace zandrel_inspect
