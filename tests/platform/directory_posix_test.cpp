/*
 * Puts symbolic links and FIFOs into a fresh temporary directory and checks that a held
 * directory's calls by name act on the entry itself or refuse it, not on what a link leads to. The
 * table of cases goes to the shared expectations, which build a new directory for every case,
 * while the other tests make their own entries. Files written or removed through the held
 * directory are checked again by path.
 */
#include "platform/directory.hpp"
#include "platform/directory_name_cases.hpp"
#include "support/temp_dir.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

// The held directory's calls on symbolic links and FIFOs, and on a held
// directory whose path is taken over.
namespace tarvane::platform {
namespace {

namespace fs = std::filesystem;
using testing::name_case;
using testing::read_file;
using testing::temp_dir;
using testing::write_file;

// The dangling link leads to the victim's path with ".gone" added, where nothing stands. ASSERT_EQ
// leaves only the lambda: a failed mkfifo is reported, but the expectation still runs on with no
// FIFO there.
const std::vector<name_case> hostile_names = {
    {"link_to_a_file", [](const fs::path& at, const fs::path& v) { fs::create_symlink(v, at); }},
    {"dangling_link",
     [](const fs::path& at, const fs::path& v) { fs::create_symlink(v.string() + ".gone", at); }},
    {"fifo", [](const fs::path& at, const fs::path&) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }},
};

TEST(directory, create_new_replaces_a_link_or_fifo_at_the_name) {
    testing::expect_create_new_replaces(hostile_names);
}

TEST(directory, create_replacing_file_leaves_a_link_or_fifo_at_the_name) {
    // The helper looks at the name without following links, so all three cases, the dangling link
    // too, must give a file that is not open.
    testing::expect_create_replacing_file_takes_regular_files_only(hostile_names);
}

TEST(directory, opens_neither_a_link_nor_a_fifo_to_sync_it) {
    temp_dir dir;
    write_file(dir / "data", "0123456789");
    fs::create_symlink(dir / "data", dir / "link");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    const directory held = directory::open(dir.path());
    // The link leads to a regular file, so the refusal can only be due to the link.
    EXPECT_FALSE(held.open_for_sync("link").is_open());
    EXPECT_FALSE(held.open_for_sync("fifo").is_open());
}

TEST(directory, tells_the_kind_and_identity_of_a_link_itself) {
    temp_dir dir;
    fs::create_directory(dir / "directory");
    fs::create_symlink(dir / "directory", dir / "link");
    fs::create_symlink(dir / "missing", dir / "dangling");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    const directory held = directory::open(dir.path());
    EXPECT_EQ(held.kind_of("link"), path_kind::link);
    EXPECT_EQ(held.kind_of("dangling"), path_kind::link);
    EXPECT_EQ(held.kind_of("fifo"), path_kind::other);
    // A name looked up in the held directory is the link's own, but directory::open follows a link
    // in the path it is given.
    EXPECT_NE(held.identity_of("link"), held.identity_of("directory"));
    EXPECT_EQ(directory::open(dir / "link").identity(), held.identity_of("directory"));
}

TEST(directory, removes_a_link_itself) {
    temp_dir dir;
    write_file(dir / "target", "kept");
    fs::create_symlink(dir / "target", dir / "link");
    const directory held = directory::open(dir.path());
    EXPECT_TRUE(held.remove_file("link"));
    EXPECT_EQ(read_file(dir / "target"), "kept");
    // The second removal fails because the first took the link away.
    EXPECT_FALSE(held.remove_file("link"));
}

// Whatever becomes of the path the directory was opened by, its names are
// those of the directory held: renamed away and replaced by a link to
// another directory, every file still goes where it was opened. (Windows
// refuses to move a held directory.)
TEST(directory, names_stay_in_the_held_directory_when_its_path_is_taken_over) {
    temp_dir dir;
    fs::create_directory(dir / "out");
    fs::create_directory(dir / "elsewhere");
    const directory held = directory::open(dir / "out");
    fs::rename(dir / "out", dir / "moved");
    // From here the old path leads to "elsewhere": a call that resolved it again would leave its
    // file there, and the check for emptiness below would fail.
    fs::create_symlink(dir / "elsewhere", dir / "out");

    file created = held.create_new("a", access::write);
    ASSERT_TRUE(created.write_at("a", 1, 0));
    ASSERT_TRUE(created.close());
    ASSERT_TRUE(held.rename_replacing("a", "b"));
    ASSERT_TRUE(held.create_replacing_file("log").is_open());
    write_file(dir / "moved" / "stale", "x");
    EXPECT_TRUE(held.remove_file("stale"));
    EXPECT_EQ(read_file(dir / "moved" / "b"), "a");
    EXPECT_TRUE(fs::exists(dir / "moved" / "log"));
    EXPECT_TRUE(fs::is_empty(dir / "elsewhere"));
    // path() still gives the path used at opening, though that now leads to another directory.
    EXPECT_EQ(held.path(), dir / "out");
}

} // namespace
} // namespace tarvane::platform
