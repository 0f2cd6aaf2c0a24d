/*
 * Tests that platform::thread runs its body on a separate thread, joins it on destruction, gives
 * it the requested stack and throws when the system refuses it. The bodies write to locals of the
 * test, which are read only after the scope holding the thread has ended.
 */
#include "parallel/thread_counting.hpp"
#include "platform/thread.hpp"

#include <atomic>
#include <cstddef>
#include <gtest/gtest.h>
#include <latch>
#include <pthread.h>
#include <system_error>
#include <thread>

namespace tarvane {
namespace {

TEST(platform_thread, runs_its_body_on_a_thread_of_its_own_and_is_joined_as_it_goes) {
    const std::size_t before = testing::settled_threads_of_process();
    std::atomic<bool> ran{false};
    std::thread::id ran_on;
    std::latch counted(1);
    {
        const platform::thread thread(0, [&] {
            counted.wait(); // an ended thread is no longer listed
            ran_on = std::this_thread::get_id();
            ran = true;
        });
        EXPECT_EQ(testing::threads_of_process(), before + 1);
        counted.count_down();
    }
    EXPECT_TRUE(ran);
    EXPECT_NE(ran_on, std::this_thread::get_id());
    EXPECT_EQ(testing::threads_of_process_once(before), before);
}

TEST(platform_thread, has_at_least_the_stack_asked_for) {
    // With the usual 8 MiB default, a request that was ignored would fail both ways: not below 2
    // MiB for the first size, not reaching 24 MiB for the second.
    for (const std::size_t asked : {std::size_t{1} << 20, std::size_t{24} << 20}) {
        // Stays 0 when the attributes cannot be read, which then fails the lower bound.
        std::size_t got = 0;
        {
            const platform::thread thread(asked, [&] {
                pthread_attr_t attributes;
                if (::pthread_getattr_np(::pthread_self(), &attributes) == 0) {
                    ::pthread_attr_getstacksize(&attributes, &got);
                    ::pthread_attr_destroy(&attributes);
                }
            });
        }
        EXPECT_GE(got, asked);
        EXPECT_LT(got, 2 * asked);
    }
}

TEST(platform_thread, a_thread_the_system_refuses_is_an_exception) {
    // No address space holds such a stack.
    EXPECT_THROW(platform::thread(std::size_t{1} << 62, [] {}), std::system_error);
}

} // namespace
} // namespace tarvane
