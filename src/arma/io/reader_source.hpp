#pragma once

#include <cstdint>

namespace arma::io {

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

protected:
    reader_source() = default;
    reader_source(const reader_source&) = delete;
    reader_source& operator=(const reader_source&) = delete;
};

} // namespace arma::io
