/*
 * Checks the file-backed source of the binary reader on real files in a temporary directory. It
 * covers plain reading and seeking, paths that must be refused on opening, and a file that changes
 * under an open reader. Failures are told apart by exception type and message.
 */
#include "arma/exceptions.hpp"
#include "arma/io/binary_reader.hpp"
#include "arma/io/file_reader_source.hpp"
#include "support/temp_dir.hpp"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

using tarvane::testing::temp_dir;
using tarvane::testing::write_file;

// Turns the outcome of opening into text, so that a path opened by mistake shows up as "no error"
// in the failed comparison.
std::string open_error(const std::filesystem::path& path) {
    try {
        arma::io::open_file_reader_source(path);
    } catch (const arma::format_exception& error) {
        return error.message();
    }
    return "no error";
}

TEST(file_reader_source, reads_seeks_and_sizes_a_file) {
    temp_dir dir;
    write_file(dir / "data.bin", "0123456789");
    auto source = arma::io::open_file_reader_source(dir / "data.bin");
    EXPECT_EQ(source->size(), 10);
    char bytes[4];
    // Seeking to 6 in ten bytes leaves exactly the four that are read next.
    source->seek(6);
    ASSERT_EQ(source->read(bytes, 4), 4u);
    EXPECT_EQ(std::string(bytes, 4), "6789");
    EXPECT_THROW(source->seek(-1), arma::format_exception);
}

TEST(file_reader_source, refuses_what_is_not_a_readable_file) {
    temp_dir dir;
    EXPECT_EQ(open_error(dir / "missing.wrp"), "Unable to open file.");
    // Linux opens a directory; only its first read would fail.
    EXPECT_EQ(open_error(dir.path()), "Unable to open file.");
    // A FIFO with no writer would block a plain open(2) for ever.
    ASSERT_EQ(::mkfifo((dir / "pipe.p3d").c_str(), 0600), 0);
    EXPECT_EQ(open_error(dir / "pipe.p3d"), "Unable to open file.");
}

TEST(file_reader_source, a_file_that_shrinks_while_read_is_a_read_error) {
    temp_dir dir;
    write_file(dir / "data.bin", std::string(100, 'x'));
    arma::binary_reader reader(arma::io::open_file_reader_source(dir / "data.bin"));
    // The reader was built while the file held 100 bytes, so the loss shows up only when it reads.
    std::filesystem::resize_file(dir / "data.bin", 0);
    char byte = 0;
    // Handlers are tried from top to bottom, so the truncation type has to come before the more
    // general one for the two to be told apart.
    try {
        reader.read_value(byte);
        ADD_FAILURE() << "no exception";
    } catch (const arma::truncated_field&) {
        ADD_FAILURE() << "reported as a truncation";
    } catch (const arma::format_exception& error) {
        EXPECT_EQ(error.message(), "Error while reading file.");
    }
}

} // namespace
