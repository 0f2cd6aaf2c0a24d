#include "platform/directory_lock.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>
#include <optional>

namespace tarvane::platform {
namespace {

// The lock belongs to the open directory, not to the process: a second one
// taken here finds it taken, as another job would.
TEST(directory_lock, is_held_by_one_object_at_a_time) {
    testing::temp_dir dir;
    std::optional<directory_lock> first(dir.path());
    EXPECT_EQ(first->state(), lock_state::held);
    EXPECT_EQ(directory_lock(dir.path()).state(), lock_state::taken);
    first.reset();
    EXPECT_EQ(directory_lock(dir.path()).state(), lock_state::held);
}

TEST(directory_lock, is_unavailable_without_a_directory) {
    testing::temp_dir dir;
    testing::write_file(dir / "file", "x");
    EXPECT_EQ(directory_lock(dir / "missing").state(), lock_state::unavailable);
    EXPECT_EQ(directory_lock(dir / "file").state(), lock_state::unavailable);
}

} // namespace
} // namespace tarvane::platform
