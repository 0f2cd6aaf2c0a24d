#include "app/job_stack.hpp"
#include "arma/exceptions.hpp"
#include "arma/io/binary_reader.hpp"
#include "arma/io/mapped_file_reader_source.hpp"
#include "support/temp_dir.hpp"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace tarvane {
namespace {

// Recursion that the optimiser cannot turn into a loop.
int descend(int depth) {
    volatile char frame[256] = {};
    frame[0] = static_cast<char>(depth);
    return depth < 0 ? frame[0] : descend(depth + 1) + frame[1];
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

// The stack's overflow and the mapped file's recovered bus errors are watched
// for by one fault handler: a file that shrinks under the job is still a read
// error of the job, whichever registered with it first.
TEST(job_stack, a_mapped_file_that_shrinks_under_the_job_is_a_read_error) {
    testing::temp_dir dir;
    const std::filesystem::path path = dir / "data.bin";
    testing::write_file(path, std::string(64 * 4096, 'x'));
    // Mapping once before the job stack starts registers the recovery first.
    arma::io::open_mapped_file_reader_source(path);
    std::string error;
    const int result = run_on_job_stack([&] {
        arma::binary_reader reader(arma::io::open_mapped_file_reader_source(path));
        char byte = 0;
        reader.read_value(byte);
        std::filesystem::resize_file(path, 4096);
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

} // namespace
} // namespace tarvane
