// The mapped file source: the same bytes and errors as reading the file, and
// a file that shrinks under its mapping ends in a read error, not a crash.
#include "arma/exceptions.hpp"
#include "arma/io/binary_reader.hpp"
#include "arma/io/mapped_file_reader_source.hpp"
#include "support/temp_dir.hpp"

#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using tarvane::testing::temp_dir;
using tarvane::testing::write_file;

constexpr std::uint64_t page = 4096;

// Little-endian u32 values 0, 1, 2, ...: every offset tells what it holds.
std::string counting_words(std::uint64_t count) {
    std::string bytes;
    for (std::uint32_t i = 0; i < count; ++i) {
        for (int shift = 0; shift < 32; shift += 8) {
            bytes.push_back(static_cast<char>((i >> shift) & 0xff));
        }
    }
    return bytes;
}

std::string error_of(const std::function<void()>& action) {
    try {
        action();
    } catch (const arma::truncated_field&) {
        return "a truncation";
    } catch (const arma::format_exception& error) {
        return error.message();
    }
    return "no error";
}

TEST(mapped_file_reader_source, reads_across_windows_and_skips_like_the_file) {
    temp_dir dir;
    write_file(dir / "words.bin", counting_words(10 * page / 4) + "xy");
    // Windows of two pages; the skip lands inside the fourth one.
    arma::binary_reader reader(arma::io::open_mapped_file_reader_source(dir / "words.bin", 5000));
    std::uint32_t word = 0;
    reader.skip(4 * 2047);
    reader.read_value(word);
    EXPECT_EQ(word, 2047u); // the last word of the first window
    std::uint64_t across = 0;
    reader.read_value(across); // the first word of the second window, and the one after
    EXPECT_EQ(across, std::uint64_t{2048} | std::uint64_t{2049} << 32);
    reader.skip(4 * 4000);
    reader.read_value(word);
    EXPECT_EQ(word, 6050u);
    reader.skip(static_cast<std::int64_t>(reader.remaining()) - 2);
    std::string tail(2, '\0');
    reader.read_bytes(tail.data(), 2);
    EXPECT_EQ(tail, "xy");
    EXPECT_TRUE(reader.at_end());
    EXPECT_EQ(error_of([&] { reader.read_value(word); }), "a truncation");
}

// The first lend after the mapping and after each seek is a small one (a
// header, then a skip over grids): reads across its end, and across the end
// of the whole window that follows it, give the file's bytes.
TEST(mapped_file_reader_source, reads_across_the_small_window_after_each_seek) {
    constexpr std::uint64_t first_words = arma::io::detail::first_window / 4;
    constexpr std::uint64_t window_words = 4 * first_words;
    constexpr std::uint64_t words = 6 * window_words;
    temp_dir dir;
    write_file(dir / "words.bin", counting_words(words));
    arma::binary_reader reader(
        arma::io::open_mapped_file_reader_source(dir / "words.bin", 4 * window_words));
    // The word at `index` and the one after it, read as one value.
    const auto pair_at = [&](std::uint64_t index) {
        reader.skip(static_cast<std::int64_t>(4 * index) - reader.position());
        std::uint64_t pair = 0;
        reader.read_value(pair);
        return pair;
    };
    const std::uint64_t far = 3 * window_words + 3; // past the window read last: a seek
    for (const std::uint64_t index :
         {std::uint64_t{0}, first_words - 1, first_words + window_words - 1, far,
          far + first_words - 1, far + first_words + window_words - 1, words - 2}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(pair_at(index), index | (index + 1) << 32);
    }
    EXPECT_TRUE(reader.at_end());
}

// How many of the `pages` pages from `begin` are mapped into this process
// (the present bit of /proc/self/pagemap).
std::uint64_t present_pages(const unsigned char* begin, std::uint64_t pages) {
    const int pagemap = ::open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
    EXPECT_GE(pagemap, 0);
    std::vector<std::uint64_t> entries(pages);
    const auto first = reinterpret_cast<std::uintptr_t>(begin) / page;
    const auto bytes = static_cast<std::size_t>(pages * sizeof(std::uint64_t));
    EXPECT_EQ(::pread(pagemap, entries.data(), bytes, static_cast<off_t>(first * 8)),
              static_cast<ssize_t>(bytes));
    ::close(pagemap);
    std::uint64_t present = 0;
    for (const std::uint64_t entry : entries) {
        present += entry >> 63;
    }
    return present;
}

TEST(mapped_file_reader_source, keeps_only_the_windows_around_the_reader_mapped) {
    // The first window is the header, then a seek skips half the file (as
    // the world file's grids are skipped) and the rest is read window by
    // window. What the first window populated, ahead of it too, is released
    // after the seek, and no more than about three windows (the one left,
    // the one lent and the one read ahead) are ever mapped.
    constexpr std::uint64_t window_pages = 16;
    constexpr std::uint64_t file_pages = 256;
    temp_dir dir;
    write_file(dir / "words.bin", counting_words(file_pages * page / 4));
    for (const bool pager : {false, true}) {
        SCOPED_TRACE(pager ? "with the pager" : "without the pager");
        const auto source =
            arma::io::open_mapped_file_reader_source(dir / "words.bin", window_pages * page, pager);
        const unsigned char* const base = source->lend(file_pages * page).data();
        ASSERT_NE(base, nullptr);
        source->seek(static_cast<std::int64_t>(file_pages / 2 * page));
        for (std::uint64_t lent = 0; lent < file_pages / 2 / window_pages; ++lent) {
            ASSERT_EQ(source->lend(file_pages * page).size(), window_pages * page);
            if (lent >= 1) {
                // The release asked for with the window before is done by
                // now. (A page fault maps the pages around it too, up to 16
                // aligned by address, so the window before the seek's
                // target and a window's worth more are left out.)
                EXPECT_EQ(present_pages(base, file_pages / 2 - window_pages), 0u);
                EXPECT_LE(present_pages(base, file_pages), 4 * window_pages);
            }
        }
    }
}

TEST(mapped_file_reader_source, what_cannot_be_mapped_fails_or_is_read_as_before) {
    temp_dir dir;
    EXPECT_EQ(error_of([&] { arma::io::open_mapped_file_reader_source(dir / "missing.wrp"); }),
              "Unable to open file.");
    EXPECT_EQ(error_of([&] { arma::io::open_mapped_file_reader_source(dir.path()); }),
              "Unable to open file.");
    ASSERT_EQ(::mkfifo((dir / "pipe.wrp").c_str(), 0600), 0);
    EXPECT_EQ(error_of([&] { arma::io::open_mapped_file_reader_source(dir / "pipe.wrp"); }),
              "Unable to open file.");
    // An empty file has nothing to map and is read: every field is cut short.
    write_file(dir / "empty.wrp", "");
    arma::binary_reader reader(arma::io::open_mapped_file_reader_source(dir / "empty.wrp"));
    EXPECT_TRUE(reader.at_end());
    std::uint32_t word = 0;
    EXPECT_EQ(error_of([&] { reader.read_value(word); }), "a truncation");
}

// The file of 16 pages is cut while its first window is lent and the reader
// stands in its first page: inside the window (the read meets a bus error),
// beyond it (the next window sees the new size), on a page boundary or
// within a page, and within the last page (no bus error at all: the size
// checked at the end tells).
TEST(mapped_file_reader_source, a_file_that_shrinks_while_mapped_is_a_read_error) {
    struct cut_case {
        std::uint64_t window;
        std::uint64_t cut;
    };
    const std::vector<cut_case> cases = {
        {4 * page, 0},
        {4 * page, 2 * page},
        {4 * page, 2 * page + 100},
        {4 * page, 4 * page + 1},
        {4 * page, 6 * page},
        {4 * page, 7 * page + 100},
        {4 * page, 16 * page - 100},
        {32 * page, 16 * page - 100},
    };
    for (const cut_case& c : cases) {
        for (const bool pager : {false, true}) {
            SCOPED_TRACE(pager ? "with the pager" : "without the pager");
            SCOPED_TRACE(c.window);
            SCOPED_TRACE(c.cut);
            const std::uint64_t cut = c.cut;
            temp_dir dir;
            const std::filesystem::path path = dir / "words.bin";
            write_file(path, counting_words(16 * page / 4));
            arma::binary_reader reader(
                arma::io::open_mapped_file_reader_source(path, c.window, pager));
            std::uint32_t word = 0;
            reader.read_value(word);
            std::filesystem::resize_file(path, cut);
            // A decoder checks the source before it hands a value on, and once
            // more at the end. Before the bus error that the next page raises,
            // the rest of the page the file now ends in reads as zeros.
            const std::string error = error_of([&] {
                for (std::uint32_t expected = 1; !reader.at_end(); ++expected) {
                    reader.read_value(word);
                    reader.check_source();
                    ASSERT_TRUE(word == expected || (word == 0 && expected * 4 >= cut));
                }
                reader.verify_source();
            });
            EXPECT_EQ(error, "Error while reading file.");
        }
    }
}

} // namespace
