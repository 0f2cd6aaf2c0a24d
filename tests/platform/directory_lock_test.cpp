#include "platform/directory.hpp"
#include "platform/directory_lock.hpp"
#include "support/system.hpp"
#include "support/temp_dir.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <optional>

namespace tarvane::platform {
namespace {

// The lock belongs to the open directory, not to the process: a second one
// taken here finds it taken, as another job would.
TEST(directory_lock, is_held_by_one_object_at_a_time) {
    testing::temp_dir dir;
    const directory held = directory::open(dir.path());
    std::optional<directory_lock> first(held);
    EXPECT_EQ(first->state(), lock_state::held);
    EXPECT_EQ(directory_lock(directory::open(dir.path())).state(), lock_state::taken);
    first.reset();
    EXPECT_EQ(directory_lock(held).state(), lock_state::held);
}

// The lock is taken on the directory held, wherever it has gone since.
TEST(directory_lock, locks_the_held_directory_after_it_was_moved) {
    TARVANE_POSIX_ONLY("Windows refuses to move a directory that is held open");
    testing::temp_dir dir;
    std::filesystem::create_directory(dir / "out");
    const directory held = directory::open(dir / "out");
    std::filesystem::rename(dir / "out", dir / "moved");
    std::filesystem::create_directory(dir / "out");
    const directory_lock lock(held);
    EXPECT_EQ(lock.state(), lock_state::held);
    EXPECT_EQ(directory_lock(directory::open(dir / "moved")).state(), lock_state::taken);
    EXPECT_EQ(directory_lock(directory::open(dir / "out")).state(), lock_state::held);
}

TEST(directory_lock, is_unavailable_without_a_directory) {
    testing::temp_dir dir;
    testing::write_file(dir / "file", "x");
    EXPECT_EQ(directory_lock(directory::open(dir / "missing")).state(), lock_state::unavailable);
    EXPECT_EQ(directory_lock(directory::open(dir / "file")).state(), lock_state::unavailable);
}

} // namespace
} // namespace tarvane::platform
