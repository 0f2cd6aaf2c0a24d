#include "platform/file.hpp"
#include "platform/file_system.hpp"
#include "support/temp_dir.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>

namespace tarvane::platform {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::temp_dir;
using testing::write_file;

TEST(file_system, tells_the_kind_of_a_path_without_following_a_link) {
    temp_dir dir;
    write_file(dir / "file", "x");
    fs::create_directory(dir / "directory");
    fs::create_symlink(dir / "directory", dir / "link");
    fs::create_symlink(dir / "missing", dir / "dangling");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    const struct {
        fs::path path;
        path_kind kind;
    } cases[] = {
        {dir / "file", path_kind::regular},
        {dir / "directory", path_kind::directory},
        {dir / "link", path_kind::link},
        {dir / "dangling", path_kind::link},
        {dir / "fifo", path_kind::other},
        {dir / "missing", path_kind::absent},
        {dir / "file" / "below", path_kind::absent}, // a file in place of a directory
        {dir / std::string(300, 'n'), path_kind::absent},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kind_of(c.path), c.kind) << c.path;
    }
}

// A rename moves the file itself: the name replaced now stands for it.
TEST(file_system, a_rename_replaces_the_file_at_the_new_name) {
    temp_dir dir;
    write_file(dir / "old", "previous");
    write_file(dir / "new", "next");
    const std::optional<file_identity> renamed = file::open_for_reading(dir / "new").identity();
    ASSERT_TRUE(rename_replacing(dir / "new", dir / "old"));
    sync_directory(dir.path());
    EXPECT_EQ(kind_of(dir / "new"), path_kind::absent);
    EXPECT_EQ(read_file(dir / "old"), "next");
    EXPECT_EQ(file::open_for_reading(dir / "old").identity(), renamed);
    EXPECT_FALSE(rename_replacing(dir / "new", dir / "old"));
}

TEST(file_system, removes_a_link_itself_and_never_a_directory) {
    temp_dir dir;
    write_file(dir / "target", "kept");
    fs::create_symlink(dir / "target", dir / "link");
    fs::create_directory(dir / "directory");
    EXPECT_TRUE(remove_file(dir / "link"));
    EXPECT_EQ(read_file(dir / "target"), "kept");
    EXPECT_FALSE(remove_file(dir / "directory"));
    EXPECT_EQ(kind_of(dir / "directory"), path_kind::directory);
    EXPECT_FALSE(remove_file(dir / "link"));
}

} // namespace
} // namespace tarvane::platform
