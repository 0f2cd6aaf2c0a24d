/*
 * Turns blocks from a source into fields, holding one block at a time and marking the reader's
 * place in it with `index_`. Reads that outrun the block use it up and call `refill`, which takes
 * the next one through `take_block`, lent in place if the source lends, else copied into
 * `buffer_`. `source_position_` stands at the end of the block, so `position` and `remaining`
 * correct it by the unread bytes.
 */
#include "arma/io/binary_reader.hpp"

#include "arma/exceptions.hpp"

#include <algorithm>

namespace arma {

void throw_truncated_field() {
    throw truncated_field(truncated_field_message);
}

void throw_truncated_variable_size_field() {
    throw truncated_variable_size_field(truncated_variable_size_field_message);
}

void throw_read_error() {
    throw format_exception(io::read_error_message);
}

// Members initialise in declaration order, so `source_` is set before it is asked for its size.
// `index_` and `fill_` start equal, which makes the first non-empty read refill.
binary_reader::binary_reader(std::unique_ptr<io::reader_source> source)
    : source_(std::move(source)), end_(source_->size()),
      buffer_(std::make_unique_for_overwrite<unsigned char[]>(capacity)), data_(buffer_.get()),
      lost_(source_->lost_bytes()) {
    // A negative size can't come from a file; it would break every count below.
    if (end_ < 0) {
        throw format_exception("Error getting file size.");
    }
}

binary_reader::~binary_reader() = default;

// Needs a fully consumed block, since unread bytes would be lost when it is replaced.
void binary_reader::refill() {
    if (index_ != fill_) {
        throw internal_exception();
    }
    if (source_position_ == end_) {
        throw_truncated_field();
    }
    const auto left = static_cast<std::uint64_t>(end_ - source_position_);
    if (lends_) {
        const std::span<const unsigned char> lent = source_->lend(left);
        if (!lent.empty()) {
            take_block(lent.data(), lent.size(), left);
            // Lending may itself have found the file shrunk, so the flag is tested before any byte
            // is used.
            check_source();
            return;
        }
        lends_ = false;
    }
    // Capped at the bytes left: a 70000-byte source gives blocks of 65536 and then 4464.
    const std::uint64_t wanted = std::min(capacity, left);
    take_block(buffer_.get(), source_->read(buffer_.get(), wanted), wanted);
}

void binary_reader::take_block(const unsigned char* block, std::uint64_t delivered,
                               std::uint64_t wanted) {
    // A source never delivers more than asked; one that delivers nothing has
    // run out of data.
    if (delivered == 0 || delivered > wanted) {
        throw_truncated_field();
    }
    source_position_ += static_cast<std::int64_t>(delivered);
    data_ = block;
    index_ = 0;
    fill_ = delivered;
}

// For 10 bytes with 4 left in the block, copies 4, refills, then copies 6.
void binary_reader::read_bytes_across_blocks(void* destination, std::uint64_t count) {
    auto* out = static_cast<unsigned char*>(destination);
    std::uint64_t copied = 0;
    for (;;) {
        const std::uint64_t step = std::min(count - copied, fill_ - index_);
        if (step != 0) {
            std::memcpy(out + copied, data_ + index_, step);
        }
        index_ += step;
        copied += step;
        if (copied == count) {
            return;
        }
        refill();
    }
}

std::string binary_reader::read_zstring() {
    std::string text;
    for (;;) {
        const unsigned char* start = data_ + index_;
        const std::uint64_t available = fill_ - index_;
        const void* zero = available != 0 ? std::memchr(start, 0, available) : nullptr;
        if (zero != nullptr) {
            const auto length =
                static_cast<std::uint64_t>(static_cast<const unsigned char*>(zero) - start);
            text.append(reinterpret_cast<const char*>(start), length);
            index_ += length + 1;
            return text;
        }
        text.append(reinterpret_cast<const char*>(start), available);
        // Marks the block as used up, which `refill` insists on; with no zero byte before the end,
        // `refill` throws.
        index_ = fill_;
        refill();
    }
}

std::string binary_reader::read_fixed_string(std::uint64_t width) {
    std::string text;
    std::uint64_t taken = 0;
    for (;;) {
        const unsigned char* start = data_ + index_;
        const std::uint64_t scan = std::min(width - taken, fill_ - index_);
        const void* zero = scan != 0 ? std::memchr(start, 0, scan) : nullptr;
        if (zero != nullptr) {
            const auto length =
                static_cast<std::uint64_t>(static_cast<const unsigned char*>(zero) - start);
            text.append(reinterpret_cast<const char*>(start), length);
            index_ += length + 1;
            // Skips the padding after the zero: width 8 holding "abc" has used 4 bytes, so 8 - 3 -
            // 1 = 4 remain.
            skip(static_cast<std::int64_t>(width - text.size() - 1));
            return text;
        }
        text.append(reinterpret_cast<const char*>(start), scan);
        index_ += scan;
        taken += scan;
        if (taken == width) {
            return text;
        }
        refill();
    }
}

void binary_reader::skip(std::int64_t count) {
    if (count < 0) {
        throw internal_exception();
    }
    const auto bytes = static_cast<std::uint64_t>(count);
    if (bytes <= fill_ - index_) {
        index_ += bytes;
        return;
    }
    // Past the end exactly when the target lies beyond `end_`; comparing with
    // the bytes left can't overflow.
    if (bytes > remaining()) {
        throw_truncated_field();
    }
    // Taken before the block is dropped, because `position` depends on `index_` and `fill_`. At
    // index 65000 of a first 65536-byte block, skipping 1000 seeks to 66000.
    const std::int64_t target = position() + count;
    index_ = 0;
    fill_ = 0;
    source_->seek(target);
    source_position_ = target;
}

} // namespace arma
