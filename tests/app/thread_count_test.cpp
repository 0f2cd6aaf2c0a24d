#include "app/thread_count.hpp"

#include <gtest/gtest.h>
#include <sched.h>

namespace tarvane {
namespace {

struct override_case {
    const char* text; // null: TARVANE_THREADS not set
    unsigned threads; // with 6 cores available
    bool warned;
};

TEST(thread_count, takes_a_whole_number_from_one_to_the_maximum_and_warns_about_anything_else) {
    const override_case cases[] = {
        {nullptr, 6, false}, {"", 6, false},    {"1", 1, false},  {"7", 7, false},
        {"256", 256, false}, {"007", 7, false}, {"0", 6, true},   {"257", 6, true},
        {"-2", 6, true},     {"+2", 6, true},   {" 2", 6, true},  {"2 ", 6, true},
        {"2x", 6, true},     {"abc", 6, true},  {"1.5", 6, true}, {"99999999999", 6, true},
    };
    for (const override_case& c : cases) {
        const thread_choice choice = choose_thread_count(c.text, 6);
        const char* shown = c.text == nullptr ? "(unset)" : c.text;
        EXPECT_EQ(choice.threads, c.threads) << shown;
        if (c.warned) {
            EXPECT_EQ(choice.warning, "Warning: TARVANE_THREADS=\"" + std::string(c.text) +
                                          "\" is not a whole number from 1 to 256; the job uses "
                                          "every available core.");
        } else {
            EXPECT_EQ(choice.warning, "") << shown;
        }
    }
    EXPECT_EQ(choose_thread_count(nullptr, 1000).threads, max_threads);
}

TEST(thread_count, counts_no_more_cores_than_the_affinity_mask_allows) {
    cpu_set_t set;
    CPU_ZERO(&set);
    ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
    const unsigned cores = available_cores();
    EXPECT_GE(cores, 1u);
    EXPECT_LE(cores, static_cast<unsigned>(CPU_COUNT(&set)));

    // Narrowed to one CPU, the process counts one core.
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &set)) {
            CPU_SET(cpu, &one);
            break;
        }
    }
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    const unsigned narrowed = available_cores();
    ASSERT_EQ(sched_setaffinity(0, sizeof set, &set), 0);
    EXPECT_EQ(narrowed, 1u);
}

} // namespace
} // namespace tarvane
