/*
 * Checks the file handle: which paths it opens, how it reads, when two files count as the same,
 * and who owns the handle after a move. Files to read are written by path first; those to write
 * come from a held directory's create_new.
 */
#include "platform/directory.hpp"
#include "platform/file.hpp"
#include "support/temp_dir.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>

namespace tarvane::platform {
namespace {

namespace fs = std::filesystem;
using testing::temp_dir;
using testing::write_file;

TEST(file, opens_only_regular_files_for_reading_and_follows_links_when_asked) {
    temp_dir dir;
    write_file(dir / "data", "0123456789");
    fs::create_symlink(dir / "data", dir / "link");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    EXPECT_TRUE(file::open_for_reading(dir / "data").is_open());
    EXPECT_TRUE(file::open_for_reading(dir / "link").is_open());
    EXPECT_FALSE(file::open_for_reading(dir / "link", links::refused).is_open());
    EXPECT_FALSE(file::open_for_reading(dir.path()).is_open());
    // A plain open for reading would wait here for a writer that never comes, so the call must
    // refuse the FIFO without blocking.
    EXPECT_FALSE(file::open_for_reading(dir / "fifo").is_open());
    EXPECT_FALSE(file::open_for_reading(dir / "missing").is_open());
}

TEST(file, reads_at_an_offset_up_to_the_end_and_in_order_from_a_seek) {
    temp_dir dir;
    write_file(dir / "data", "0123456789");
    file data = file::open_for_reading(dir / "data");
    EXPECT_EQ(data.size(), 10u);
    char bytes[8] = {};
    // Eight bytes are asked for at offset 6 of 10, so four come back; a short count at the end is
    // not a failure.
    const read_result tail = data.read_at(bytes, sizeof bytes, 6);
    EXPECT_FALSE(tail.failed);
    EXPECT_EQ(std::string(bytes, tail.count), "6789");
    ASSERT_TRUE(data.seek(8));
    EXPECT_EQ(data.read(bytes, sizeof bytes), 2u);
    // The first read took the two bytes left after offset 8, and at the end a read gives 0.
    EXPECT_EQ(data.read(bytes, sizeof bytes), 0u);
}

// The commit checks that a name still stands for the file written under it.
TEST(file, two_names_of_one_file_have_its_identity_and_a_copy_has_another) {
    temp_dir dir;
    const directory held = directory::open(dir.path());
    file written = held.create_new("a", access::write);
    ASSERT_TRUE(written.write_at("bytes", 5, 0));
    // Asked while the file is still open, and compared below with files opened anew by name.
    const std::optional<file_identity> identity = written.identity();
    ASSERT_TRUE(written.close());
    fs::create_hard_link(dir / "a", dir / "b");
    fs::copy_file(dir / "a", dir / "copy");
    ASSERT_TRUE(identity);
    EXPECT_EQ(file::open_for_reading(dir / "b").identity(), identity);
    // The copy holds the same bytes, so identity does not depend on content.
    EXPECT_NE(file::open_for_reading(dir / "copy").identity(), identity);
}

TEST(file, an_emptied_handle_is_closed_once) {
    temp_dir dir;
    file first = directory::open(dir.path()).create_new("a", access::read_write);
    file second = std::move(first);
    EXPECT_FALSE(first.is_open());
    // The move left `first` without a handle, so its close reports false and the one real close is
    // left to `second`.
    EXPECT_FALSE(first.close());
    EXPECT_TRUE(second.close());
    EXPECT_FALSE(second.is_open());
}

} // namespace
} // namespace tarvane::platform
