/*
 * Checks a held directory's calls by name on entries that need no links or FIFOs: creating,
 * opening to sync, telling kind and identity, renaming and removing. Each test fills a temporary
 * directory by path, opens it, and compares what the calls return with what std::filesystem or a
 * file opened by path shows. The last test covers a directory that could not be opened, whose
 * calls must report failure through their results.
 */
#include "platform/directory.hpp"
#include "platform/directory_name_cases.hpp"
#include "support/temp_dir.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

// The held directory's calls on what both systems can make: regular files,
// hard links and directories (links and FIFOs: directory_posix_test.cpp).
namespace tarvane::platform {
namespace {

namespace fs = std::filesystem;
using testing::name_case;
using testing::read_file;
using testing::temp_dir;
using testing::write_file;

// These cases tell a new file from one written in place. Writing "new" over "stale" would leave
// "newle", and through the hard link it would turn the victim's "victim bytes" into "newtim
// bytes".
const std::vector<name_case> plain_names = {
    {"nothing", [](const fs::path&, const fs::path&) {}},
    {"stale_file", [](const fs::path& at, const fs::path&) { write_file(at, "stale"); }},
    {"hard_link", [](const fs::path& at, const fs::path& v) { fs::create_hard_link(v, at); }},
};

TEST(directory, create_new_replaces_whatever_stands_at_the_name) {
    testing::expect_create_new_replaces(plain_names);
}

TEST(directory, create_replacing_file_takes_the_place_of_a_regular_file_only) {
    // All three names count as free or regular, so each must open empty and with another identity
    // than the victim's, which the hard link shared before.
    testing::expect_create_replacing_file_takes_regular_files_only(plain_names);
}

TEST(directory, opens_only_its_own_regular_files_to_sync_them) {
    temp_dir dir;
    write_file(dir / "data", "0123456789");
    const directory held = directory::open(dir.path());
    EXPECT_TRUE(held.open_for_sync("data").is_open());
    EXPECT_FALSE(held.open_for_sync("missing").is_open());
}

TEST(directory, tells_the_kind_and_identity_of_a_name) {
    temp_dir dir;
    write_file(dir / "file", "x");
    fs::create_directory(dir / "directory");
    const directory held = directory::open(dir.path());
    // The name of 300 letters is longer than the 255 that common file systems allow, so its lookup
    // fails in another way than that of a missing name, yet it must count as absent too.
    const struct {
        std::string name;
        path_kind kind;
    } cases[] = {
        {"file", path_kind::regular},
        {"directory", path_kind::directory},
        {"missing", path_kind::absent},
        {"file/below", path_kind::absent}, // a file in place of a directory
        {std::string(300, 'n'), path_kind::absent},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(held.kind_of(c.name), c.kind) << c.name;
    }
    // The identity must be the same whether it is asked by name or of the opened file, as callers
    // compare the two.
    EXPECT_EQ(held.identity_of("file"), file::open_for_reading(dir / "file").identity());
    EXPECT_EQ(held.identity_of("missing"), std::nullopt);
    EXPECT_EQ(directory::open(dir / "directory").identity(), held.identity_of("directory"));
}

// A rename moves the file itself: the name replaced now stands for it.
TEST(directory, a_rename_replaces_the_file_at_the_new_name) {
    temp_dir dir;
    write_file(dir / "old", "previous");
    write_file(dir / "new", "next");
    const directory held = directory::open(dir.path());
    // Taken before the rename, because afterwards "new" no longer stands for anything.
    const std::optional<file_identity> renamed = held.identity_of("new");
    ASSERT_TRUE(held.rename_replacing("new", "old"));
    held.sync();
    EXPECT_EQ(held.kind_of("new"), path_kind::absent);
    EXPECT_EQ(read_file(dir / "old"), "next");
    // An equal identity shows that the file itself moved; a copy of its bytes would have passed
    // the content check above.
    EXPECT_EQ(held.identity_of("old"), renamed);
    EXPECT_FALSE(held.rename_replacing("new", "old"));
}

TEST(directory, never_removes_a_directory) {
    temp_dir dir;
    fs::create_directory(dir / "directory");
    const directory held = directory::open(dir.path());
    // The directory is empty, so it is not its contents that prevent the removal.
    EXPECT_FALSE(held.remove_file("directory"));
    EXPECT_EQ(held.kind_of("directory"), path_kind::directory);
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
        // The kind is unknown here, not absent: with no directory held, nothing can be said about
        // the name.
        EXPECT_EQ(none.kind_of("a"), path_kind::unknown);
        EXPECT_EQ(none.identity(), std::nullopt);
        EXPECT_FALSE(none.rename_replacing("a", "b"));
    }
    // The same parent opens well, so the failures above come from the two paths, and none of the
    // failed creations left an "a" in it.
    EXPECT_TRUE(directory::open(dir.path()).is_open());
    EXPECT_FALSE(fs::exists(dir / "a"));
}

} // namespace
} // namespace tarvane::platform
