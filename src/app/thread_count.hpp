#pragma once

#include <string>

namespace tarvane {

// The most threads a job starts, whatever TARVANE_THREADS asks for.
constexpr unsigned max_threads = 256;

// The cores this process may run on: the CPUs of its affinity mask, fewer when
// its cgroup's CPU quota allows less than that much time (a quota of 1.5 CPUs
// counts as 2). At least 1.
unsigned available_cores();

// The CPUs' worth of time (rounded up) that the tightest CPU quota allows on
// the way from each of the process's cgroups up to its hierarchy's root, for
// cgroup v2 (`cpu.max`) and v1 (`cpu.cfs_quota_us` over `cpu.cfs_period_us`);
// 0 when no quota applies. `membership` is read as /proc/self/cgroup,
// `root` is where the hierarchies are mounted (/sys/fs/cgroup).
unsigned cgroup_quota_cores(const std::string& membership, const std::string& root);

// The number of threads for a job: `override_text` (the value of
// TARVANE_THREADS, or null when it is not set) when it is a whole number from
// 1 to `max_threads`, else `cores`. An empty value counts as not set; any
// other value that is not such a number gives `warning` a whole line for the
// run log.
struct thread_choice {
    unsigned threads = 1;
    std::string warning;
};
thread_choice choose_thread_count(const char* override_text, unsigned cores);
// The same with the cores counted by `available_cores`, which reads the
// affinity mask and the cgroup quotas only when `override_text` does not
// decide.
thread_choice choose_thread_count(const char* override_text);

} // namespace tarvane
