#include "app/job_stack.hpp"
#include "arma/exceptions.hpp"
#include "arma/io/binary_reader.hpp"
#include "arma/io/mapped_file_reader_source.hpp"
#include "support/temp_dir.hpp"

#include <algorithm>
#include <boost/filesystem/operations.hpp>
#include <cstdint>
#include <cstdlib>
#include <gtest/gtest.h>
#include <latch>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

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

// The job stack's fault handler takes bus errors over from the one that
// mapped files install; a file that shrinks under the job is still a read
// error of the job.
TEST(job_stack, a_mapped_file_that_shrinks_under_the_job_is_a_read_error) {
    testing::temp_dir dir;
    const boost::filesystem::path path = dir / "data.bin";
    testing::write_file(path, std::string(64 * 4096, 'x'));
    // Mapping once before the job stack starts puts its handler last.
    arma::io::open_mapped_file_reader_source(path);
    std::string error;
    const int result = run_on_job_stack([&] {
        arma::binary_reader reader(arma::io::open_mapped_file_reader_source(path));
        char byte = 0;
        reader.read_value(byte);
        boost::filesystem::resize_file(path, 4096);
        try {
            while (!reader.at_end()) {
                reader.read_value(byte);
                reader.check_source();
            }
        } catch (const arma::format_exception& e) {
            error = e.message();
            return 1;
        }
        return 0;
    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(error, "Error while reading file.");
}

#if !defined(__SANITIZE_ADDRESS__)
TEST(job_stack_death, an_overflow_ends_in_one_line_and_status_1) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(run_on_job_stack([] { return descend(0); }), ::testing::ExitedWithCode(1),
                "^The job ran out of stack space: a tag rule pattern is too long or too deeply "
                "nested.\n$");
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

// Exits with 0 when the job thread allocates from the main arena and each of
// four workers running at once from a heap of its own.
[[noreturn]] void check_arenas() {
    constexpr unsigned workers = 4;
    const int result = run_on_job_stack(
        [] {
            void* volatile job_allocation = std::malloc(256);
            const bool job_on_main = heap_of(job_allocation) == 0;
            std::free(job_allocation);
            std::vector<std::uintptr_t> heaps(workers);
            std::latch allocated(workers);
            {
                std::vector<std::jthread> threads;
                for (unsigned i = 0; i < workers; ++i) {
                    threads.emplace_back([&heaps, &allocated, i] {
                        void* volatile allocation = std::malloc(256);
                        heaps[i] = heap_of(allocation);
                        allocated.arrive_and_wait(); // all hold theirs at once
                        std::free(allocation);
                    });
                }
            }
            std::sort(heaps.begin(), heaps.end());
            const bool own_heaps =
                heaps.front() != 0 && std::adjacent_find(heaps.begin(), heaps.end()) == heaps.end();
            return job_on_main ? (own_heaps ? 0 : 3) : 2;
        },
        workers);
    std::exit(result);
}

// In a process of its own (the malloc arenas are set up once per process).
TEST(job_stack_death, the_job_allocates_on_the_main_arena_and_each_worker_on_its_own) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(check_arenas(), ::testing::ExitedWithCode(0), "");
}
#endif

} // namespace
} // namespace tarvane
