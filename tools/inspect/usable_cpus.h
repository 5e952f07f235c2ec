// SPDX-License-Identifier: Apache-2.0
// How many CPUs this process may run on, for the default -j: the CPUs of
// its affinity mask (taskset, a cpuset), fewer when a cgroup v2 cpu.max
// quota of its cgroup or one above it allows less (a container, systemd's
// CPUQuota=). hardware_concurrency() counts every CPU of the machine, so a
// run under `taskset -c 0-3` started 16 threads for 4 CPUs.
#ifndef ZANDREL_INSPECT_USABLE_CPUS_H
#define ZANDREL_INSPECT_USABLE_CPUS_H

#include <string>

namespace zandrel_inspect {

// At least 1.
unsigned usable_cpus();

// The CPUs a cpu.max text allows ("QUOTA PERIOD" in microseconds, rounded
// up); 0 for "max" (no quota) or a text that is not one.
unsigned cpus_of_cpu_max(const std::string& text);

// The smallest quota on the way from the process's cgroup up to the cgroup
// file system's root: `cgroup_root` the mount (/sys/fs/cgroup),
// `proc_self_cgroup` the contents of /proc/self/cgroup, whose "0::" line
// names the cgroup. 0 when no level has a quota.
unsigned cgroup_quota_cpus(const std::string& cgroup_root, const std::string& proc_self_cgroup);

} // namespace zandrel_inspect

#endif
