#pragma once

#include "arma/io/reader_source.hpp"

#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace arma {

// Messages of the two truncation exceptions.
inline constexpr const char* truncated_field_message =
    "A field in the file exceeds the end of the file.";
inline constexpr const char* truncated_variable_size_field_message =
    "A size field in the file specified a length that exceeds the end of the file.";

// Throw arma::truncated_field / arma::truncated_variable_size_field with their
// messages. Out of line so that the inline hot paths stay small.
[[noreturn]] void throw_truncated_field();
[[noreturn]] void throw_truncated_variable_size_field();
// Throws arma::format_exception("Error while reading file.").
[[noreturn]] void throw_read_error();

// A forward-only buffered reader of little-endian binary data. The length of
// the data is learned once at construction, so `remaining` and `at_end` are
// arithmetic, and every count taken from the data is checked against it before
// anything is allocated. A source that lends its bytes in place (a mapped
// file) is read straight from there in its own blocks; any other is copied
// through the buffer. Reading past the end raises arma::truncated_field
// (fixed-size fields, zero-terminated and fixed-width strings, skips) or
// arma::truncated_variable_size_field (counted strings and arrays).
class binary_reader {
public:
    static constexpr std::uint64_t capacity = 65536;

    // Takes the source, which must stand at its start; nothing is read yet.
    explicit binary_reader(std::unique_ptr<io::reader_source> source);
    ~binary_reader();
    binary_reader(const binary_reader&) = delete;
    binary_reader& operator=(const binary_reader&) = delete;

    // Copies `count` bytes. A field that runs past the end throws
    // arma::truncated_field when the buffer can't be refilled, after the
    // bytes that were there have been copied.
    void read_bytes(void* destination, std::uint64_t count) {
        if (count <= fill_ - index_) {
            if (count != 0) {
                std::memcpy(destination, data_ + index_, count);
            }
            index_ += count;
            return;
        }
        read_bytes_across_blocks(destination, count);
    }

    // A fixed-size field copied byte for byte (the data is little-endian, as
    // is every host this builds for).
    template <class T>
    void read_value(T& value) {
        static_assert(std::is_trivially_copyable_v<T>);
        static_assert(std::endian::native == std::endian::little);
        read_bytes(&value, sizeof(T));
    }

    // The bytes up to the next zero byte, which is consumed and dropped.
    std::string read_zstring();

    // A field of exactly `width` bytes holding text up to its first zero byte
    // (or all `width` bytes).
    std::string read_fixed_string(std::uint64_t width);

    // A u32 byte count and that many bytes, taken as they stand.
    std::string read_sized_string() {
        std::string text;
        read_sized_string(text);
        return text;
    }
    // The same into `into`, reusing its storage.
    void read_sized_string(std::string& into) {
        std::uint32_t count = 0;
        read_value(count);
        if (remaining() < count) {
            throw_truncated_variable_size_field();
        }
        into.resize(count);
        read_bytes(into.data(), count);
    }

    // `count` fixed-size elements, checked against the bytes left before the
    // vector is resized. A count of 0 leaves the vector as it was.
    template <class T>
    void read_array(std::vector<T>& elements, std::uint64_t count) {
        static_assert(std::is_trivially_copyable_v<T>);
        static_assert(std::endian::native == std::endian::little);
        if (count == 0) {
            return;
        }
        std::uint64_t bytes = 0;
        if (__builtin_mul_overflow(count, std::uint64_t{sizeof(T)}, &bytes) ||
            remaining() < bytes) {
            throw_truncated_variable_size_field();
        }
        elements.resize(static_cast<std::size_t>(count));
        read_bytes(elements.data(), bytes);
    }

    // Moves forward by `count` bytes; leaving the buffered block repositions
    // the source instead of reading through. Landing exactly on the end is
    // allowed; further throws arma::truncated_field.
    void skip(std::int64_t count);

    // The next `count` bytes where they lie in the buffered block, or null
    // when the block does not hold all of them; reads and consumes nothing.
    // Lets a caller decode a whole record in place with one bounds check and
    // then move past it with `consume`.
    const unsigned char* peek(std::uint64_t count) const noexcept {
        return count <= fill_ - index_ ? data_ + index_ : nullptr;
    }
    // Moves past `count` bytes that the last `peek` returned.
    void consume(std::uint64_t count) noexcept { index_ += count; }

    // Throws arma::format_exception("Error while reading file.") when bytes
    // the source lent were lost since (the file shrank under its mapping), so
    // that nothing read from them goes further. Whoever hands data up from a
    // reader on such a source checks here first; for other sources it is a
    // test of a null pointer.
    void check_source() const {
        if (lost_ != nullptr && lost_->load(std::memory_order_relaxed)) {
            throw_read_error();
        }
    }
    // The same, and more thoroughly, once the data has been read to its end.
    void verify_source() {
        check_source();
        source_->verify();
    }

    // The source, for positional reads beside this reader's own.
    const io::reader_source& source() const noexcept { return *source_; }

    std::uint64_t remaining() const noexcept {
        return static_cast<std::uint64_t>(end_ - source_position_) + (fill_ - index_);
    }
    std::int64_t position() const noexcept {
        return source_position_ - static_cast<std::int64_t>(fill_ - index_);
    }
    bool at_end() const noexcept { return index_ == fill_ && source_position_ == end_; }

private:
    void read_bytes_across_blocks(void* destination, std::uint64_t count);
    void refill();
    void take_block(const unsigned char* block, std::uint64_t delivered, std::uint64_t wanted);

    std::unique_ptr<io::reader_source> source_;
    std::int64_t end_ = 0;
    std::int64_t source_position_ = 0;
    std::unique_ptr<unsigned char[]> buffer_;
    const unsigned char* data_ = nullptr; // the block: in `buffer_` or lent by the source
    const std::atomic<bool>* lost_ = nullptr;
    bool lends_ = true; // until the source first lends nothing
    std::uint64_t index_ = 0;
    std::uint64_t fill_ = 0;
};

} // namespace arma
