#pragma once

#include "arma/io/file_reader_source.hpp"
#include "platform/mapped_faults.hpp"
#include "platform/memory_map.hpp"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>

namespace arma::io {

namespace detail {

// The most a mapped source lends right after the mapping or a seek.
inline constexpr std::uint64_t first_window = std::uint64_t{64} << 10;

// The page work of a mapping done on a thread of its own: releasing the
// window the reader has left and populating the ones it is about to read, so
// that the reader itself only reads. The releases are never more than one
// window behind: a reader that asks for new work before the pager has taken
// the last and done its release waits for that. Unchecked, a pager that the
// scheduler kept waiting let the reader fault in window after window while
// their releases queued up, and the resident set grew by a window or two now
// and then. A populate is given up, between steps of a MiB, as soon as newer
// work is asked for: the reader has moved on (or skipped the part, as it
// skips the grids), and waits for no page work it does not need.
class window_pager {
public:
    explicit window_pager(const tarvane::platform::file_mapping& mapping);
    ~window_pager(); // finishes the release asked for

    // Page-aligned offsets from the base; an empty range is no work.
    void release_and_populate(std::uint64_t release_begin, std::uint64_t release_end,
                              std::uint64_t populate_begin, std::uint64_t populate_end);

private:
    struct work {
        std::uint64_t release_begin, release_end, populate_begin, populate_end;
    };
    void run(std::stop_token stop);
    bool asked_again();

    const tarvane::platform::file_mapping& mapping_;
    std::mutex mutex_;
    std::condition_variable_any asked_;
    std::condition_variable released_;
    std::deque<work> pending_;        // asked for and not yet taken: one at most
    bool releasing_ = false;          // taken, and its release not yet done
    std::uint64_t populated_end_ = 0; // the pager's own: where it populated last
    std::jthread thread_;             // last: started when everything above is ready
};

// A file mapped read-only and lent in place, window by window: each window
// is populated when it is lent, the next one is read ahead, and the one
// before is released, so that only about two windows of the file count in
// the resident set however large the file is. With a pager that work runs
// beside the reader. Skipped ranges are never
// touched. A file that shrinks while it is mapped raises `lost_bytes` (by a
// recovered bus error, or when its size is looked at on each new window);
// every later read and lend fails with "Error while reading file.".
class mapped_file_reader_source final : public reader_source {
public:
    // Maps `file`, which stays open for size checks; null when it can't be
    // mapped (an empty file, or mmap failing), and `file` is handed back.
    static std::unique_ptr<mapped_file_reader_source> map(std::unique_ptr<file_reader_source>& file,
                                                          std::uint64_t window, bool pager);
    ~mapped_file_reader_source() override;

    std::uint64_t read(void* buffer, std::uint64_t count) override;
    void seek(std::int64_t position) override;
    std::int64_t size() override { return static_cast<std::int64_t>(size_); }
    std::span<const unsigned char> lend(std::uint64_t count) override;
    const std::atomic<bool>* lost_bytes() const noexcept override { return &range_.lost; }
    void verify() override;
    // Through the file, not the mapping: nothing becomes resident, and a file
    // that shrank reads short instead of raising bus errors.
    bool reads_at() const noexcept override { return true; }
    std::uint64_t read_at(void* buffer, std::uint64_t count, std::uint64_t offset) const override {
        return file_->read_at(buffer, count, offset);
    }

private:
    // Maps the first `size` bytes of `file`; see mapping_.is_mapped().
    mapped_file_reader_source(std::unique_ptr<file_reader_source> file, std::uint64_t size,
                              std::uint64_t window);
    void move_window(std::uint64_t begin, std::uint64_t end, bool read_ahead);
    void check_size(std::uint64_t end);

    std::unique_ptr<file_reader_source> file_;
    tarvane::platform::file_mapping mapping_;
    tarvane::platform::mapped_range range_; // the mapping, watched
    std::uint64_t size_;
    std::uint64_t window_;
    std::uint64_t position_ = 0;
    bool read_on_ = false; // lent since the mapping or the last seek
    // Page-aligned offsets of what the window lent last made resident (the
    // window itself and what was populated ahead of it), which is released
    // when the reader has moved past it. After a seek past the part read
    // ahead (the grids), that part is released too.
    std::uint64_t window_begin_ = 0;
    std::uint64_t resident_end_ = 0;
    std::unique_ptr<window_pager> pager_; // null: the page work is done in `lend`
};

} // namespace detail

// Bytes lent at a time by a mapped file: large enough that the system calls
// of a window cost nothing next to decoding it, small enough to keep the
// mapped part of the resident set small.
inline constexpr std::uint64_t default_mapping_window = std::uint64_t{8} << 20;

// Opens `path` like open_file_reader_source and maps the file when it can,
// lending it `window` bytes (rounded up to whole pages) at a time, with the
// page work on a thread of its own when `pager` is set (and a thread can be
// started); a file that can't be mapped is read instead.
std::unique_ptr<reader_source>
open_mapped_file_reader_source(const std::filesystem::path& path,
                               std::uint64_t window = default_mapping_window, bool pager = false);

} // namespace arma::io
