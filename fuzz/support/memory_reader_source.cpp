#include "support/memory_reader_source.hpp"

#include "arma/exceptions.hpp"

#include <algorithm>
#include <cstring>

namespace tarvane::fuzzing {

memory_reader_source::memory_reader_source(const void* data, std::size_t size, std::uint64_t chunk)
    : data_(static_cast<const unsigned char*>(data)), size_(size),
      chunk_(std::max<std::uint64_t>(chunk, 1)) {}

std::uint64_t memory_reader_source::read(void* buffer, std::uint64_t count) {
    // Same contract as the file source: never 0 bytes; running dry is an error
    // because the reader never asks for more than the size it was told.
    const std::uint64_t left = position_ < size_ ? size_ - position_ : 0;
    const std::uint64_t delivered = std::min({count, left, chunk_});
    if (delivered == 0) {
        throw arma::format_exception("Error while reading file.");
    }
    std::memcpy(buffer, data_ + position_, delivered);
    position_ += delivered;
    return delivered;
}

void memory_reader_source::seek(std::int64_t position) {
    if (position < 0) {
        throw arma::format_exception("Error seeking.");
    }
    // Like lseek, a position past the end is allowed; the next read fails.
    position_ = static_cast<std::uint64_t>(position);
}

std::int64_t memory_reader_source::size() {
    return static_cast<std::int64_t>(size_);
}

std::uint64_t memory_reader_source::read_at(void* buffer, std::uint64_t count,
                                            std::uint64_t offset) const {
    const std::uint64_t delivered = offset < size_ ? std::min(count, size_ - offset) : 0;
    if (delivered != 0) {
        std::memcpy(buffer, data_ + offset, delivered);
    }
    return delivered;
}

} // namespace tarvane::fuzzing
