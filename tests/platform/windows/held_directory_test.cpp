// The destination held open on Windows: a handle without delete sharing
// keeps the directory where it is, and every name is reached through it with
// the wide-character calls, names outside the system code page included.
#include "platform/directory.hpp"
#include "platform/directory_lock.hpp"
#include "support/temp_dir.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <windows.h>

namespace tarvane::platform {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::temp_dir;
using testing::write_file;

// Flags of 0 neither replace an existing target nor allow a copy to another volume, so the result
// tells whether a plain rename went through.
bool moved(const fs::path& from, const fs::path& to) {
    return ::MoveFileExW(from.wstring().c_str(), to.wstring().c_str(), 0) != 0;
}

TEST(held_directory, cannot_be_moved_while_held_and_can_once_released) {
    const temp_dir dir;
    fs::create_directory(dir / "destination");
    {
        // The inner block bounds the life of held: the same move that fails inside it succeeds
        // after it, once the destructor has let go of the directory.
        const directory held = directory::open(dir / "destination");
        ASSERT_TRUE(held.is_open());
        EXPECT_FALSE(moved(dir / "destination", dir / "elsewhere"));
        EXPECT_TRUE(fs::is_directory(dir / "destination"));
    }
    EXPECT_TRUE(moved(dir / "destination", dir / "elsewhere"));
}

TEST(held_directory, is_not_opened_on_a_file_or_nothing) {
    const temp_dir dir;
    write_file(dir / "file", "x");
    EXPECT_FALSE(directory::open(dir / "file").is_open());
    EXPECT_FALSE(directory::open(dir / "absent").is_open());
}

// UTF-8 names, as the job file gives them.
TEST(held_directory, creates_renames_and_removes_its_names_in_wide_characters) {
    const temp_dir dir;
    const directory held = directory::open(dir.path());
    ASSERT_TRUE(held.is_open());
    // The escaped bytes are the UTF-8 form of U+010D, U+0161 and U+017E, the letters that
    // wide_target spells in UTF-16. Both must lead to one file, which lets the path-based helpers
    // check what was done through held.
    const std::string name = "ostrov_\xC4\x8D\xC5\xA1\xC5\xBE.tmp";
    const std::string target = "ostrov_\xC4\x8D\xC5\xA1\xC5\xBE.shp";
    const fs::path wide_target = dir.path() / fs::path(L"ostrov_\u010D\u0161\u017E.shp");

    file created = held.create_new(name, access::write);
    ASSERT_TRUE(created.is_open());
    ASSERT_TRUE(created.write_at("new", 3, 0));
    // Closed before the rename, because Windows refuses to rename a file while a handle without
    // delete sharing is open on it.
    ASSERT_TRUE(created.close());
    EXPECT_EQ(held.kind_of(name), path_kind::regular);
    EXPECT_TRUE(held.identity_of(name).has_value());

    // A target with other contents stands in the way first, so reading "new" back proves that the
    // rename replaced it.
    write_file(wide_target, "previous");
    ASSERT_TRUE(held.rename_replacing(name, target));
    EXPECT_EQ(read_file(wide_target), "new");
    EXPECT_EQ(held.kind_of(name), path_kind::absent);
    EXPECT_EQ(held.identity_of(target), identity_of_target(wide_target));
    ASSERT_TRUE(held.open_for_sync(target).sync());
    EXPECT_TRUE(held.remove_file(target));
    EXPECT_FALSE(fs::exists(wide_target));
    // The name is already gone, and removing an absent file reports false.
    EXPECT_FALSE(held.remove_file(target));
}

TEST(held_directory, creates_a_new_file_over_a_stale_one_but_never_over_a_directory) {
    const temp_dir dir;
    const directory held = directory::open(dir.path());
    write_file(dir / "log.txt", "stale");
    file log = held.create_replacing_file("log.txt");
    ASSERT_TRUE(log.is_open());
    // Size 0 shows that none of the five stale bytes were carried over.
    EXPECT_EQ(log.size(), 0u);
    log.close();

    // A directory at the name makes all three calls fail, and it must still stand afterwards.
    fs::create_directory(dir / "folder");
    EXPECT_FALSE(held.create_replacing_file("folder").is_open());
    EXPECT_FALSE(held.create_new("folder", access::write).is_open());
    EXPECT_FALSE(held.remove_file("folder"));
    EXPECT_EQ(held.kind_of("folder"), path_kind::directory);
    EXPECT_EQ(kind_of_target(dir / "folder"), path_kind::directory);
}

TEST(held_directory, takes_one_lock_at_a_time) {
    const temp_dir dir;
    const directory held = directory::open(dir.path());
    {
        const directory_lock first(held);
        EXPECT_EQ(first.state(), lock_state::held);
        // The second lock is refused although it comes from the same process and the same held
        // directory, so the lock excludes by object and not by process.
        const directory_lock second(held);
        EXPECT_EQ(second.state(), lock_state::taken);
    }
    const directory_lock again(held);
    EXPECT_EQ(again.state(), lock_state::held);
    // With no directory opened the state is unavailable, kept apart from taken, which means that
    // another lock is in force.
    EXPECT_EQ(directory_lock(directory()).state(), lock_state::unavailable);
}

} // namespace
} // namespace tarvane::platform
