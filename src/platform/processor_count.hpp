#pragma once

#include <string>

namespace tarvane::platform {

// The cores this process may run on: the CPUs of its affinity mask, fewer when
// its CPU quota allows less than that much time (a quota of 1.5 CPUs counts
// as 2). At least 1.
unsigned available_cores();

// The CPUs' worth of time (rounded up) that the tightest CPU quota allows on
// the way from each of the process's cgroups up to its hierarchy's root, for
// cgroup v2 (`cpu.max`) and v1 (`cpu.cfs_quota_us` over `cpu.cfs_period_us`);
// 0 when no quota applies. `membership` is read as /proc/self/cgroup,
// `root` is where the hierarchies are mounted (/sys/fs/cgroup). A system
// without cgroups has no such quota: 0.
unsigned cgroup_quota_cores(const std::string& membership, const std::string& root);

} // namespace tarvane::platform
