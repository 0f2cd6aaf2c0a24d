#pragma once

#include <atomic>
#include <cstdint>
#include <span>

namespace arma::io {

// The message of every failed read, whether the file's bytes were copied or
// mapped.
inline constexpr const char* read_error_message = "Error while reading file.";

// A source of bytes read from front to back, with absolute repositioning.
// Every failure is an arma::format_exception; `read` never returns 0.
class reader_source {
public:
    virtual ~reader_source() = default;

    // Delivers between 1 and `count` bytes from the current position into
    // `buffer` and advances the position by that many.
    virtual std::uint64_t read(void* buffer, std::uint64_t count) = 0;

    // Moves to `position` bytes from the start of the data.
    virtual void seek(std::int64_t position) = 0;

    // Total length of the data in bytes.
    virtual std::int64_t size() = 0;

    // A source whose bytes lie in memory lends them in place instead of
    // copying them: between 1 and `count` bytes from the current position,
    // valid until the next call on the source, and the position advances by
    // that many. A source that can't lends nothing (an empty span) and stays
    // where it is; its bytes are then read.
    virtual std::span<const unsigned char> lend(std::uint64_t /*count*/) { return {}; }

    // Raised when bytes already lent turn out to be unreadable after all
    // (the file shrank under them): they read as zeros from then on, and
    // whoever hands them on must check the flag first. Null for a source
    // that lends nothing.
    virtual const std::atomic<bool>* lost_bytes() const noexcept { return nullptr; }

    // Throws arma::format_exception("Error while reading file.") when bytes
    // lent so far were lost, including the ones that read as zeros without
    // raising `lost_bytes` (the rest of the page a shrunk file now ends in).
    // For the end of the data; a source that lends nothing has nothing to do.
    virtual void verify() {}

    // Whether `read_at` works: positional reads that leave the position
    // alone, for readers on several threads at once.
    virtual bool reads_at() const noexcept { return false; }

    // Copies `count` bytes from `offset` into `buffer` and returns how many
    // there were: fewer only where the data ends by now (a file that shrank
    // since its size was learned). Safe to call from several threads at
    // once; failures throw arma::format_exception("Error while reading
    // file."), as does a source without positional reads.
    virtual std::uint64_t read_at(void* buffer, std::uint64_t count, std::uint64_t offset) const;

protected:
    reader_source() = default;
    reader_source(const reader_source&) = delete;
    reader_source& operator=(const reader_source&) = delete;
};

} // namespace arma::io
