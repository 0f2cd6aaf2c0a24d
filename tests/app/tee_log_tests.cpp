/*
 * Exercises a stream that copies its text to two sinks, and a run log that pairs a console with a
 * file in a job directory. The tee tests watch when text leaves the buffer: on a flush, on
 * overflow and on release. The run log tests then compare the text on disk with the text on the
 * console, and check that the console still gets it when the file cannot be created.
 */
#include "app/run_log.hpp"
#include "app/tee_log.hpp"
#include "support/temp_dir.hpp"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>

namespace tarvane {
namespace {

using testing::read_file;
using testing::temp_dir;

TEST(tee_log, holds_characters_until_a_flush_then_both_sinks_get_them) {
    std::ostringstream console;
    std::ostringstream file;
    tee_log log(console, file);
    log << "partial";
    EXPECT_EQ(console.str(), "");
    EXPECT_EQ(file.str(), "");
    log << " line" << std::endl;
    EXPECT_EQ(console.str(), "partial line\n");
    EXPECT_EQ(file.str(), "partial line\n");
}

TEST(tee_log, hands_on_a_full_buffer_without_a_flush) {
    std::ostringstream console;
    std::ostringstream file;
    {
        tee_log log(console, file);
        // The ten characters beyond the buffer force the hand-on. While the log lives, both sinks
        // hold exactly buffer_size characters; the other ten are still pending.
        log << std::string(tee_log::buffer_size + 10, 'a');
        EXPECT_EQ(console.str().size(), static_cast<std::size_t>(tee_log::buffer_size));
        EXPECT_EQ(file.str(), console.str());
    }
    // Releasing the log hands on the rest.
    EXPECT_EQ(console.str().size(), static_cast<std::size_t>(tee_log::buffer_size + 10));
    EXPECT_EQ(file.str(), console.str());
}

TEST(tee_log, an_end_of_line_reaches_the_file_on_disk) {
    temp_dir dir;
    std::ostringstream console;
    std::ofstream file((dir / "run.log").string(), std::ios::binary);
    tee_log log(console, file);
    log << "Loading roads and models." << std::endl;
    // The file stream is still open here, so the text can only be on disk if std::endl flushed
    // that stream as well as the log's own buffer.
    EXPECT_EQ(read_file(dir / "run.log"), "Loading roads and models.\n");
}

TEST(run_log, creates_its_file_anew) {
    temp_dir dir;
    testing::write_file(dir / "job.log", "stale content\n");
    std::ostringstream console;
    {
        run_log log(platform::directory::open(dir.path()), "job.log", console);
        ASSERT_TRUE(log.has_file());
        // Nothing has been logged yet, so it is the opening that empties the old file, not the
        // first write.
        EXPECT_EQ(read_file(dir / "job.log"), "");
        log.stream() << "one" << std::endl;
        log.stream() << "two";
    }
    EXPECT_EQ(read_file(dir / "job.log"), "one\ntwo");
    EXPECT_EQ(console.str(), "one\ntwo");
}

TEST(run_log, falls_back_to_the_console_alone) {
    temp_dir dir;
    std::ostringstream console;
    run_log log(platform::directory::open(dir / "missing_directory"), "job.log", console);
    EXPECT_FALSE(log.has_file());
    log.stream() << "still shown" << std::endl;
    EXPECT_EQ(console.str(), "still shown\n");
    // Falling back must not create the directory that was missing.
    EXPECT_FALSE(std::filesystem::exists(dir / "missing_directory"));
}

} // namespace
} // namespace tarvane
