#include "app/job_stack.hpp"

#include <gtest/gtest.h>

namespace tarvane {
namespace {

// Recursion that the optimiser cannot turn into a loop.
int descend(int depth) {
    volatile char frame[256] = {};
    frame[0] = static_cast<char>(depth);
    return depth < 0 ? frame[0] : descend(depth + 1) + frame[1];
}

TEST(job_stack, returns_the_result_of_the_job) {
    EXPECT_EQ(run_on_job_stack([] { return 7; }), 7);
}

TEST(job_stack, holds_far_more_than_a_default_thread_stack) {
    // About 64 MiB of frames: eight times a default stack.
    const auto deep = [] {
        std::function<int(int)> down = [&](int depth) -> int {
            volatile char frame[1024] = {};
            frame[0] = 1;
            return depth == 0 ? frame[0] : down(depth - 1) + frame[0];
        };
        return down(40000) > 0 ? 0 : 1;
    };
    EXPECT_EQ(run_on_job_stack(deep), 0);
}

#if !defined(__SANITIZE_ADDRESS__)
TEST(job_stack_death, an_overflow_ends_in_one_line_and_status_1) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(run_on_job_stack([] { return descend(0); }), ::testing::ExitedWithCode(1),
                "^The job ran out of stack space: a tag rule pattern is too long or too deeply "
                "nested.\n$");
}
#endif

} // namespace
} // namespace tarvane
