#pragma once

#include "platform/directory.hpp"
#include "support/temp_dir.hpp"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <span>
#include <string>

namespace tarvane::testing {

// What stands at a name before a file is opened or created there. `victim`
// is a file beside the name: what is done at the name must not reach it
// through a link.
struct name_case {
    std::string name;
    std::function<void(const std::filesystem::path& at, const std::filesystem::path& victim)> make;
};

// Created new means new: nothing at the name is followed, opened (a FIFO
// would block) or written into; the name ends as a regular file of its own
// and the victim keeps its bytes.
inline void expect_create_new_replaces(std::span<const name_case> cases) {
    namespace fs = std::filesystem;
    for (const name_case& c : cases) {
        SCOPED_TRACE(c.name);
        const temp_dir dir;
        write_file(dir / "victim", "victim bytes");
        c.make(dir / "new", dir / "victim");
        platform::file created =
            platform::directory::open(dir.path()).create_new("new", platform::access::write);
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
inline void
expect_create_replacing_file_takes_regular_files_only(std::span<const name_case> cases) {
    namespace fs = std::filesystem;
    for (const name_case& c : cases) {
        SCOPED_TRACE(c.name);
        const temp_dir dir;
        write_file(dir / "victim", "victim bytes");
        c.make(dir / "log", dir / "victim");
        const bool regular = fs::is_regular_file(fs::symlink_status(dir / "log")) ||
                             !fs::exists(fs::symlink_status(dir / "log"));
        const platform::directory held = platform::directory::open(dir.path());
        platform::file log = held.create_replacing_file("log");
        EXPECT_EQ(log.is_open(), regular);
        if (regular) {
            EXPECT_EQ(log.size(), 0u);
            EXPECT_NE(held.identity_of("log"), held.identity_of("victim"));
        }
        EXPECT_EQ(read_file(dir / "victim"), "victim bytes");
    }
}

} // namespace tarvane::testing
