#include "platform/file.hpp"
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
TEST(file, create_new_replaces_whatever_stands_at_the_name) {
    for (const name_case& c : hostile_names) {
        SCOPED_TRACE(c.name);
        temp_dir dir;
        write_file(dir / "victim", "victim bytes");
        c.make(dir / "new", dir / "victim");
        file created = file::create_new(dir / "new", access::write);
        ASSERT_TRUE(created.is_open());
        ASSERT_TRUE(created.write_at("new", 3, 0));
        ASSERT_TRUE(created.close());
        EXPECT_FALSE(fs::is_symlink(dir / "new"));
        EXPECT_EQ(read_file(dir / "new"), "new");
        EXPECT_EQ(read_file(dir / "victim"), "victim bytes");
    }
}

// The run log's file: a regular file is emptied; nothing else is taken, and
// it is left as it was.
TEST(file, create_or_empty_takes_only_a_regular_file) {
    for (const name_case& c : hostile_names) {
        SCOPED_TRACE(c.name);
        temp_dir dir;
        write_file(dir / "victim", "victim bytes");
        c.make(dir / "log", dir / "victim");
        const bool regular = fs::is_regular_file(fs::symlink_status(dir / "log")) ||
                             !fs::exists(fs::symlink_status(dir / "log"));
        file log = file::create_or_empty(dir / "log");
        EXPECT_EQ(log.is_open(), regular);
        if (regular) {
            EXPECT_EQ(log.size(), 0u);
        }
        // A hard link is a name of the victim's own regular file, which is
        // taken like any other.
        EXPECT_EQ(read_file(dir / "victim"), c.name == "hard_link" ? "" : "victim bytes");
    }
}

TEST(file, opens_only_regular_files_for_reading_and_follows_links_when_asked) {
    temp_dir dir;
    write_file(dir / "data", "0123456789");
    fs::create_symlink(dir / "data", dir / "link");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    EXPECT_TRUE(file::open_for_reading(dir / "data").is_open());
    EXPECT_TRUE(file::open_for_reading(dir / "link").is_open());
    EXPECT_FALSE(file::open_for_reading(dir / "link", links::refused).is_open());
    EXPECT_FALSE(file::open_for_sync(dir / "link").is_open());
    EXPECT_FALSE(file::open_for_reading(dir.path()).is_open());
    EXPECT_FALSE(file::open_for_reading(dir / "fifo").is_open());
    EXPECT_FALSE(file::open_for_reading(dir / "missing").is_open());
}

TEST(file, reads_at_an_offset_up_to_the_end_and_in_order_from_a_seek) {
    temp_dir dir;
    write_file(dir / "data", "0123456789");
    file data = file::open_for_reading(dir / "data");
    EXPECT_EQ(data.size(), 10u);
    char bytes[8] = {};
    const read_result tail = data.read_at(bytes, sizeof bytes, 6);
    EXPECT_FALSE(tail.failed);
    EXPECT_EQ(std::string(bytes, tail.count), "6789");
    ASSERT_TRUE(data.seek(8));
    EXPECT_EQ(data.read(bytes, sizeof bytes), 2u);
    EXPECT_EQ(data.read(bytes, sizeof bytes), 0u);
}

// The commit checks that a name still stands for the file written under it.
TEST(file, two_names_of_one_file_have_its_identity_and_a_copy_has_another) {
    temp_dir dir;
    file written = file::create_new(dir / "a", access::write);
    ASSERT_TRUE(written.write_at("bytes", 5, 0));
    const std::optional<file_identity> identity = written.identity();
    ASSERT_TRUE(written.close());
    fs::create_hard_link(dir / "a", dir / "b");
    fs::copy_file(dir / "a", dir / "copy");
    ASSERT_TRUE(identity);
    EXPECT_EQ(file::open_for_reading(dir / "b").identity(), identity);
    EXPECT_NE(file::open_for_reading(dir / "copy").identity(), identity);
}

TEST(file, an_emptied_handle_is_closed_once) {
    temp_dir dir;
    file first = file::create_new(dir / "a", access::read_write);
    file second = std::move(first);
    EXPECT_FALSE(first.is_open());
    EXPECT_FALSE(first.close());
    EXPECT_TRUE(second.close());
    EXPECT_FALSE(second.is_open());
}

} // namespace
} // namespace tarvane::platform
