// Bus errors of a mapped file that shrinks: recovered in a watched range,
// left to their default action elsewhere.
#include "platform/mapped_faults.hpp"
#include "support/temp_dir.hpp"

#include <csignal>
#include <cstddef>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace tarvane::platform {
namespace {

constexpr std::size_t page = 4096;
constexpr std::size_t pages = 8;

// A file of `pages` pages of 'x', mapped read-only, then cut to one page and
// a half.
class shrunk_mapping {
public:
    explicit shrunk_mapping(const testing::temp_dir& dir) {
        const std::filesystem::path path = dir / "data.bin";
        testing::write_file(path, std::string(pages * page, 'x'));
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        EXPECT_GE(fd, 0);
        base_ = ::mmap(nullptr, pages * page, PROT_READ, MAP_SHARED, fd, 0);
        ::close(fd);
        EXPECT_NE(base_, MAP_FAILED);
        std::filesystem::resize_file(path, page + page / 2);
    }
    ~shrunk_mapping() { ::munmap(base_, pages * page); }
    shrunk_mapping(const shrunk_mapping&) = delete;
    shrunk_mapping& operator=(const shrunk_mapping&) = delete;

    const volatile unsigned char* bytes() const { return static_cast<unsigned char*>(base_); }

private:
    void* base_ = nullptr;
};

TEST(mapped_faults, a_watched_range_reads_zeros_past_the_cut_and_tells_it_lost_bytes) {
    const testing::temp_dir dir;
    const shrunk_mapping mapping(dir);
    mapped_range range;
    range.begin = const_cast<const unsigned char*>(mapping.bytes());
    range.size = pages * page;
    ASSERT_TRUE(watch_mapped_range(range));
    EXPECT_EQ(mapping.bytes()[page + page / 2 - 1], 'x');
    EXPECT_FALSE(range.lost.load()); // the rest of the last page reads as zeros, no fault
    EXPECT_EQ(mapping.bytes()[page + page / 2], 0);
    EXPECT_FALSE(range.lost.load());
    EXPECT_EQ(mapping.bytes()[3 * page], 0); // past the last page: a bus error, recovered
    EXPECT_TRUE(range.lost.load());
    EXPECT_EQ(mapping.bytes()[pages * page - 1], 0);
    unwatch_mapped_range(range);
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// (The sanitizers report the fault themselves.)
TEST(mapped_faults_death, a_range_not_watched_meets_the_bus_error) {
    GTEST_FLAG_SET(death_test_style, "fast"); // the child reads this process's mapping
    const testing::temp_dir dir;
    const shrunk_mapping mapping(dir);
    mapped_range watched; // the handler is in place, for another range
    watched.begin = reinterpret_cast<const unsigned char*>(page);
    watched.size = page;
    ASSERT_TRUE(watch_mapped_range(watched));
    EXPECT_EXIT(static_cast<void>(mapping.bytes()[3 * page]), ::testing::KilledBySignal(SIGBUS),
                "");
    unwatch_mapped_range(watched);
}
#endif

} // namespace
} // namespace tarvane::platform
