// The job thread: its stack, its end on an overflow, and the malloc arenas
// it leaves to the workers.
#include "platform/job_thread.hpp"
#include "platform/thread.hpp"
#include "support/latch.hpp"

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace tarvane::platform {
namespace {

constexpr std::size_t stack_size = std::size_t{16} << 20;
constexpr char overflow_message[] = "out of stack\n";
constexpr stack_overflow_exit overflow{{overflow_message, sizeof overflow_message - 1}, 7};

// On a 16 MiB stack that ends with status 7.
int on_job_thread(const std::function<int()>& job) {
    return run_on_job_thread(job, stack_size, overflow);
}

// Recursion that the optimiser cannot turn into a loop.
int descend(int depth) {
    volatile char frame[256] = {};
    frame[0] = static_cast<char>(depth);
    return depth < 0 ? frame[0] : descend(depth + 1) + frame[1];
}

TEST(job_thread, returns_the_result_of_the_job) {
    EXPECT_EQ(on_job_thread([] { return 7; }), 7);
}

// Where the calling thread switches to the job's stack, an exception still
// unwinds the job's frames there.
TEST(job_thread, an_exception_thrown_and_caught_in_the_job_unwinds_on_its_stack) {
    EXPECT_EQ(on_job_thread([] {
                  try {
                      throw std::runtime_error(std::to_string(descend(-1)));
                  } catch (const std::runtime_error& error) {
                      return std::string(error.what()) == "-1" ? 5 : 6;
                  }
              }),
              5);
}

#if !defined(__SANITIZE_ADDRESS__)
// (AddressSanitizer reports overflows itself.)
TEST(job_thread_death, an_overflow_ends_with_the_message_and_status_asked_for) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(on_job_thread([] { return descend(0); }), ::testing::ExitedWithCode(7),
                "^out of stack\n$");
}
#endif

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// The guard answers only for itself: any other fault on the job thread is
// the crash it would be without it. (The sanitizers report faults
// themselves.)
TEST(job_thread_death, another_fault_on_the_job_thread_stays_a_crash) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(on_job_thread([] {
                    volatile int* volatile nowhere = nullptr;
                    return *nowhere;
                }),
                ::testing::KilledBySignal(SIGSEGV), "");
}
#endif

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// (The sanitizers bring allocators of their own.)

extern "C" char end; // the end of the program's data: glibc's main arena grows above it by brk

// glibc's main arena lies between the program's data and the program break;
// every other arena is a heap of its own, mapped elsewhere and aligned to its
// 64 MiB size. 0 for the main arena, else the heap's number.
std::uintptr_t heap_of(const void* allocation) {
    const auto* at = static_cast<const char*>(allocation);
    if (at > &end && at < static_cast<const char*>(::sbrk(0))) {
        return 0;
    }
    return reinterpret_cast<std::uintptr_t>(allocation) >> 26;
}

// Exits with 0 when the job, called from the main thread, allocates from the
// main arena and each of four workers that it starts, running at once, from
// a heap of its own.
[[noreturn]] void check_arenas() {
    constexpr unsigned workers = 4;
    prepare_job_allocator(workers);
    const int result = on_job_thread([] {
        void* volatile job_allocation = std::malloc(256);
        const bool job_on_main = heap_of(job_allocation) == 0;
        std::free(job_allocation);
        std::vector<std::uintptr_t> heaps(workers);
        testing::latch allocated(workers);
        {
            std::vector<thread> threads;
            for (unsigned i = 0; i < workers; ++i) {
                threads.emplace_back(0, [&heaps, &allocated, i] {
                    void* volatile allocation = std::malloc(256);
                    heaps[i] = heap_of(allocation);
                    allocated.count_down();
                    allocated.wait(); // all hold theirs at once
                    std::free(allocation);
                });
            }
        }
        std::sort(heaps.begin(), heaps.end());
        const bool own_heaps =
            heaps.front() != 0 && std::adjacent_find(heaps.begin(), heaps.end()) == heaps.end();
        return job_on_main ? (own_heaps ? 0 : 3) : 2;
    });
    std::exit(result);
}

// In a process of its own (the malloc arenas are set up once per process).
TEST(job_thread_death, the_job_allocates_on_the_main_arena_and_each_worker_on_its_own) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(check_arenas(), ::testing::ExitedWithCode(0), "");
}
#endif

} // namespace
} // namespace tarvane::platform
