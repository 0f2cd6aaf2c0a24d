#include "platform/directory.hpp"
#include "support/temp_dir.hpp"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace tarvane::platform {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::temp_dir;
using testing::write_file;

// What stands at a name before a file is opened or created there.
struct name_case {
    std::string name;
    std::function<void(const fs::path& at, const fs::path& victim)> make;
};

// `victim` is a file beside the name: what is done at the name must not reach
// it through a link.
const std::vector<name_case> hostile_names = {
    {"nothing", [](const fs::path&, const fs::path&) {}},
    {"stale_file", [](const fs::path& at, const fs::path&) { write_file(at, "stale"); }},
    {"link_to_a_file", [](const fs::path& at, const fs::path& v) { fs::create_symlink(v, at); }},
    {"dangling_link",
     [](const fs::path& at, const fs::path& v) { fs::create_symlink(v.string() + ".gone", at); }},
    {"hard_link", [](const fs::path& at, const fs::path& v) { fs::create_hard_link(v, at); }},
    {"fifo", [](const fs::path& at, const fs::path&) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }},
};

// Created new means new: nothing at the name is followed, opened (a FIFO
// would block) or written into; the name ends as a regular file of its own
// and the victim keeps its bytes.
TEST(directory, create_new_replaces_whatever_stands_at_the_name) {
    for (const name_case& c : hostile_names) {
        SCOPED_TRACE(c.name);
        temp_dir dir;
        write_file(dir / "victim", "victim bytes");
        c.make(dir / "new", dir / "victim");
        file created = directory::open(dir.path()).create_new("new", access::write);
        ASSERT_TRUE(created.is_open());
        ASSERT_TRUE(created.write_at("new", 3, 0));
        ASSERT_TRUE(created.close());
        EXPECT_FALSE(fs::is_symlink(dir / "new"));
        EXPECT_EQ(read_file(dir / "new"), "new");
        EXPECT_EQ(read_file(dir / "victim"), "victim bytes");
    }
}

// The run log's file: a regular file at the name is replaced by a new one,
// so that a hard link's other name keeps its bytes; nothing else is taken,
// and it is left as it was.
TEST(directory, create_replacing_file_takes_the_place_of_a_regular_file_only) {
    for (const name_case& c : hostile_names) {
        SCOPED_TRACE(c.name);
        temp_dir dir;
        write_file(dir / "victim", "victim bytes");
        c.make(dir / "log", dir / "victim");
        const bool regular = fs::is_regular_file(fs::symlink_status(dir / "log")) ||
                             !fs::exists(fs::symlink_status(dir / "log"));
        const directory held = directory::open(dir.path());
        file log = held.create_replacing_file("log");
        EXPECT_EQ(log.is_open(), regular);
        if (regular) {
            EXPECT_EQ(log.size(), 0u);
            EXPECT_NE(held.identity_of("log"), held.identity_of("victim"));
        }
        EXPECT_EQ(read_file(dir / "victim"), "victim bytes");
    }
}

TEST(directory, opens_only_its_own_regular_files_to_sync_them) {
    temp_dir dir;
    write_file(dir / "data", "0123456789");
    fs::create_symlink(dir / "data", dir / "link");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    const directory held = directory::open(dir.path());
    EXPECT_TRUE(held.open_for_sync("data").is_open());
    EXPECT_FALSE(held.open_for_sync("link").is_open());
    EXPECT_FALSE(held.open_for_sync("fifo").is_open());
    EXPECT_FALSE(held.open_for_sync("missing").is_open());
}

TEST(directory, tells_the_kind_and_identity_of_a_name_without_following_a_link) {
    temp_dir dir;
    write_file(dir / "file", "x");
    fs::create_directory(dir / "directory");
    fs::create_symlink(dir / "directory", dir / "link");
    fs::create_symlink(dir / "missing", dir / "dangling");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    const directory held = directory::open(dir.path());
    const struct {
        std::string name;
        path_kind kind;
    } cases[] = {
        {"file", path_kind::regular},
        {"directory", path_kind::directory},
        {"link", path_kind::link},
        {"dangling", path_kind::link},
        {"fifo", path_kind::other},
        {"missing", path_kind::absent},
        {"file/below", path_kind::absent}, // a file in place of a directory
        {std::string(300, 'n'), path_kind::absent},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(held.kind_of(c.name), c.kind) << c.name;
    }
    EXPECT_EQ(held.identity_of("file"), file::open_for_reading(dir / "file").identity());
    EXPECT_NE(held.identity_of("link"), held.identity_of("directory"));
    EXPECT_EQ(held.identity_of("missing"), std::nullopt);
    EXPECT_EQ(directory::open(dir / "link").identity(), held.identity_of("directory"));
}

// A rename moves the file itself: the name replaced now stands for it.
TEST(directory, a_rename_replaces_the_file_at_the_new_name) {
    temp_dir dir;
    write_file(dir / "old", "previous");
    write_file(dir / "new", "next");
    const directory held = directory::open(dir.path());
    const std::optional<file_identity> renamed = held.identity_of("new");
    ASSERT_TRUE(held.rename_replacing("new", "old"));
    held.sync();
    EXPECT_EQ(held.kind_of("new"), path_kind::absent);
    EXPECT_EQ(read_file(dir / "old"), "next");
    EXPECT_EQ(held.identity_of("old"), renamed);
    EXPECT_FALSE(held.rename_replacing("new", "old"));
}

TEST(directory, removes_a_link_itself_and_never_a_directory) {
    temp_dir dir;
    write_file(dir / "target", "kept");
    fs::create_symlink(dir / "target", dir / "link");
    fs::create_directory(dir / "directory");
    const directory held = directory::open(dir.path());
    EXPECT_TRUE(held.remove_file("link"));
    EXPECT_EQ(read_file(dir / "target"), "kept");
    EXPECT_FALSE(held.remove_file("directory"));
    EXPECT_EQ(held.kind_of("directory"), path_kind::directory);
    EXPECT_FALSE(held.remove_file("link"));
}

// Whatever becomes of the path the directory was opened by, its names are
// those of the directory held: renamed away and replaced by a link to
// another directory, every file still goes where it was opened.
TEST(directory, names_stay_in_the_held_directory_when_its_path_is_taken_over) {
    temp_dir dir;
    fs::create_directory(dir / "out");
    fs::create_directory(dir / "elsewhere");
    const directory held = directory::open(dir / "out");
    fs::rename(dir / "out", dir / "moved");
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
    EXPECT_EQ(held.path(), dir / "out");
}

// Only a directory is held; one that is not open fails every call.
TEST(directory, what_is_no_directory_is_not_held_and_fails_every_call) {
    temp_dir dir;
    write_file(dir / "file", "x");
    for (const fs::path& path : {dir / "file", dir / "missing"}) {
        const directory none = directory::open(path);
        EXPECT_FALSE(none.is_open());
        EXPECT_FALSE(none.create_new("a", access::write).is_open());
        EXPECT_FALSE(none.create_replacing_file("a").is_open());
        EXPECT_EQ(none.kind_of("a"), path_kind::unknown);
        EXPECT_EQ(none.identity(), std::nullopt);
        EXPECT_FALSE(none.rename_replacing("a", "b"));
    }
    EXPECT_TRUE(directory::open(dir.path()).is_open());
    EXPECT_FALSE(fs::exists(dir / "a"));
}

} // namespace
} // namespace tarvane::platform
