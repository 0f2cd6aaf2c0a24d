/*
 * Works out how many cores the process may use: the CPUs in its affinity mask, lowered to its
 * cgroup CPU quota if that is smaller, and at least 1. The quota search takes the process's cgroup
 * paths from the membership file and reads the limits of each matching directory up to the root of
 * its mount. Throughout that search 0 stands for no limit, so files that are absent or unreadable
 * simply do not count.
 */
#include "platform/processor_count.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <fstream>
#include <sched.h>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarvane::platform {

namespace {

unsigned affinity_cores() {
    // Sized for machines with more CPUs than the fixed cpu_set_t holds.
    for (int cpus = 1024; cpus <= (1 << 20); cpus *= 4) {
        cpu_set_t* set = CPU_ALLOC(cpus);
        if (set == nullptr) {
            return 1;
        }
        const std::size_t size = CPU_ALLOC_SIZE(cpus);
        CPU_ZERO_S(size, set);
        if (::sched_getaffinity(0, size, set) == 0) {
            const int count = CPU_COUNT_S(size, set);
            CPU_FREE(set);
            return count > 0 ? static_cast<unsigned>(count) : 1;
        }
        CPU_FREE(set);
        // EINVAL is how the kernel says that the mask is too small for its CPU set, so only then
        // is a larger one tried: 1024, 4096 and so on up to 1048576. Other errors settle for one
        // core.
        if (errno != EINVAL) {
            return 1;
        }
    }
    return 1;
}

std::string read_line(const std::string& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

// CPUs' worth of time that a quota of `quota` microseconds per `period`
// allows, rounded up; 0 for no limit or a value that cannot be read.
unsigned quota_cores(const std::string& quota, const std::string& period) {
    double q = 0.0;
    double p = 0.0;
    std::istringstream q_in(quota);
    std::istringstream p_in(period);
    if (!(q_in >> q) || !(p_in >> p) || !(q > 0.0) || !(p > 0.0)) {
        return 0; // "max", -1 or nothing readable: no quota
    }
    const double cores = std::ceil(q / p);
    // A quota of 150000 per 100000 is 1.5 and gives 2 cores. Above a million the result counts as
    // no limit, which also keeps the cast within range.
    return cores < 1.0 ? 1u : cores > 1e6 ? 0u : static_cast<unsigned>(cores);
}

// The process's cgroup paths, by controller list ("" for the unified
// hierarchy), from `membership` (the format of /proc/self/cgroup).
std::vector<std::pair<std::string, std::string>> cgroup_paths(const std::string& membership) {
    std::vector<std::pair<std::string, std::string>> paths;
    std::ifstream in(membership);
    for (std::string line; std::getline(in, line);) {
        const std::size_t first = line.find(':');
        // A line such as "4:cpu,cpuacct:/a/b" splits at its first two colons into "cpu,cpuacct"
        // and "/a/b"; later colons stay in the path.
        const std::size_t second = first == std::string::npos ? first : line.find(':', first + 1);
        if (second == std::string::npos) {
            continue;
        }
        paths.emplace_back(line.substr(first + 1, second - first - 1), line.substr(second + 1));
    }
    return paths;
}

bool has_controller(const std::string& list, std::string_view name) {
    std::istringstream in(list);
    for (std::string item; std::getline(in, item, ',');) {
        // Whole items are compared, so "cpuset" does not pass for "cpu".
        if (item == name) {
            return true;
        }
    }
    return false;
}

// The smallest quota on the way from the process's cgroup up to the root of
// `mount`; `read_quota` reads one directory's.
template <typename ReadQuota>
unsigned tightest_quota(const std::string& mount, std::string path, ReadQuota read_quota) {
    unsigned tightest = 0;
    for (;;) {
        const unsigned cores = read_quota(mount + path);
        // 0 has to be kept out of the minimum, or one directory without a quota would hide the
        // limits of the others.
        if (cores != 0 && (tightest == 0 || cores < tightest)) {
            tightest = cores;
        }
        if (path.empty() || path == "/") {
            return tightest;
        }
        const std::size_t slash = path.rfind('/');
        // Drops the last component: "/a/b" is followed by "/a" and then by the empty path, which
        // reads the mount itself and ends the loop.
        path = slash == std::string::npos ? std::string() : path.substr(0, slash);
    }
}

} // namespace

unsigned cgroup_quota_cores(const std::string& membership, const std::string& root) {
    unsigned tightest = 0;
    auto keep = [&tightest](unsigned cores) {
        if (cores != 0 && (tightest == 0 || cores < tightest)) {
            tightest = cores;
        }
    };
    for (const auto& [controllers, path] : cgroup_paths(membership)) {
        if (controllers.empty()) {
            keep(tightest_quota(root, path, [](const std::string& directory) {
                // The line holds quota and period, as in "200000 100000" for 2 cores; "max 100000"
                // fails to parse as a number and gives 0.
                std::istringstream limit(read_line(directory + "/cpu.max"));
                std::string quota;
                std::string period;
                limit >> quota >> period;
                return quota_cores(quota, period);
            }));
        } else if (has_controller(controllers, "cpu")) {
            for (const char* mount : {"/cpu", "/cpu,cpuacct"}) {
                keep(tightest_quota(root + mount, path, [](const std::string& directory) {
                    return quota_cores(read_line(directory + "/cpu.cfs_quota_us"),
                                       read_line(directory + "/cpu.cfs_period_us"));
                }));
            }
        }
    }
    return tightest;
}

unsigned available_cores() {
    const unsigned cores = affinity_cores();
    const unsigned quota = cgroup_quota_cores("/proc/self/cgroup", "/sys/fs/cgroup");
    // With 8 cores in the mask, a quota of 2 gives 2, and no quota gives 8.
    return std::max(1u, quota != 0 ? std::min(cores, quota) : cores);
}

} // namespace tarvane::platform
