/*
 * Makes entries of several kinds in a temporary directory and checks the kind that kind_of_target
 * reports for each path. Unlike a held directory's kind_of, it looks through links: a link has the
 * kind of its target, and a dangling one is absent.
 */
#include "platform/file_system.hpp"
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

TEST(file_system, tells_what_a_path_names_with_its_links_followed) {
    temp_dir dir;
    write_file(dir / "file", "x");
    fs::create_directory(dir / "directory");
    fs::create_symlink(dir / "directory", dir / "link");
    fs::create_symlink(dir / "file", dir / "file_link");
    fs::create_symlink(dir / "missing", dir / "dangling");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    // The lookups of "below" and of the 300-letter name fail with other errors than a missing file
    // does, but must be reported as absent all the same, not as unknown.
    const struct {
        fs::path path;
        path_kind kind;
    } cases[] = {
        {dir / "file", path_kind::regular},
        {dir / "file_link", path_kind::regular},
        {dir / "directory", path_kind::directory},
        {dir / "link", path_kind::directory},
        {dir / "dangling", path_kind::absent},
        {dir / "fifo", path_kind::other},
        {"/dev/zero", path_kind::other},
        {dir / "missing", path_kind::absent},
        {dir / "file" / "below", path_kind::absent}, // a file in place of a directory
        {dir / std::string(300, 'n'), path_kind::absent},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kind_of_target(c.path), c.kind) << c.path;
    }
}

} // namespace
} // namespace tarvane::platform
