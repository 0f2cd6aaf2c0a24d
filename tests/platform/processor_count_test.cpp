/*
 * Checks two counts of the cores a process may use: one against the live affinity mask of the
 * machine, the other against a cgroup tree made of small text files. Each quota case pairs a
 * membership text with files under a made-up root and gets a temporary directory of its own, so no
 * case sees another's files. The affinity test alters the mask it runs under and has to put it
 * back.
 */
#include "platform/processor_count.hpp"
#include "support/temp_dir.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <sched.h>
#include <string>
#include <utility>
#include <vector>

namespace tarvane::platform {
namespace {

TEST(processor_count, counts_no_more_cores_than_the_affinity_mask_allows) {
    cpu_set_t set;
    CPU_ZERO(&set);
    ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
    const unsigned cores = available_cores();
    EXPECT_GE(cores, 1u);
    EXPECT_LE(cores, static_cast<unsigned>(CPU_COUNT(&set)));

    // Narrowed to one CPU, the process counts one core.
    cpu_set_t one;
    CPU_ZERO(&one);
    // Picks the lowest CPU in the current mask rather than CPU 0, which the mask may leave out;
    // Linux rejects a set that holds no permitted CPU.
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &set)) {
            CPU_SET(cpu, &one);
            break;
        }
    }
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    const unsigned narrowed = available_cores();
    // The old mask returns before narrowed is judged, so a wrong count cannot leave later tests
    // pinned to one CPU.
    ASSERT_EQ(sched_setaffinity(0, sizeof set, &set), 0);
    EXPECT_EQ(narrowed, 1u);
}

struct quota_case {
    const char* name;
    const char* membership;                                 // as /proc/self/cgroup
    std::vector<std::pair<std::string, std::string>> files; // under the cgroup root
    unsigned cores;                                         // 0: no quota
};

TEST(processor_count, counts_the_tightest_cgroup_quota_on_the_way_to_the_root) {
    // Cores are quota over period, rounded up: 150000 / 100000 gives 2, 1000 / 100000 gives 1.
    // Across levels and hierarchies the smallest wins, so 400000 under a parent's 200000 gives 2.
    // "max", -1 and text that is no number set no limit.
    const quota_case cases[] = {
        {"no hierarchy readable", "", {}, 0},
        {"v2 unlimited", "0::/job\n", {{"job/cpu.max", "max 100000\n"}}, 0},
        {"v2 one and a half CPUs round up", "0::/job\n", {{"job/cpu.max", "150000 100000\n"}}, 2},
        {"v2 a tiny quota is one core", "0::/job\n", {{"job/cpu.max", "1000 100000\n"}}, 1},
        {"v2 a parent's tighter quota holds",
         "0::/jobs/one\n",
         {{"jobs/one/cpu.max", "400000 100000\n"}, {"jobs/cpu.max", "200000 100000\n"}},
         2},
        {"v2 a container sees its own cgroup as the root",
         "0::/docker/abc\n",
         {{"cpu.max", "300000 100000\n"}},
         3},
        {"v1 cpu,cpuacct",
         "4:memory:/box\n2:cpu,cpuacct:/box\n",
         {{"cpu,cpuacct/box/cpu.cfs_quota_us", "250000\n"},
          {"cpu,cpuacct/box/cpu.cfs_period_us", "100000\n"},
          {"cpu,cpuacct/cpu.cfs_quota_us", "-1\n"},
          {"cpu,cpuacct/cpu.cfs_period_us", "100000\n"}},
         3},
        {"v1 cpu unlimited",
         "1:cpu:/\n",
         {{"cpu/cpu.cfs_quota_us", "-1\n"}, {"cpu/cpu.cfs_period_us", "100000\n"}},
         0},
        {"v1 and v2 together: the tighter",
         "1:cpu:/box\n0::/box\n",
         {{"cpu/box/cpu.cfs_quota_us", "500000\n"},
          {"cpu/box/cpu.cfs_period_us", "100000\n"},
          {"box/cpu.max", "200000 100000\n"}},
         2},
        {"unreadable values", "0::/job\n", {{"job/cpu.max", "lots 0\n"}}, 0},
    };
    for (const quota_case& c : cases) {
        const testing::temp_dir dir;
        testing::write_file(dir / "cgroup", c.membership);
        for (const auto& [name, text] : c.files) {
            // Nothing creates "fs" for a case without files, so there the root itself is missing.
            const std::filesystem::path file = dir.path() / "fs" / name;
            std::filesystem::create_directories(file.parent_path());
            testing::write_file(file, text);
        }
        EXPECT_EQ(cgroup_quota_cores((dir / "cgroup").string(), (dir / "fs").string()), c.cores)
            << c.name;
    }
}

} // namespace
} // namespace tarvane::platform
