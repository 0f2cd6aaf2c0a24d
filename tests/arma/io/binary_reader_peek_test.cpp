// peek and consume: in-place access to the buffered block for decoders of
// whole records.
#include "arma/io/binary_reader.hpp"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace {

// Serves a string as the reader's source. A read near the end delivers what is left, and one at
// the end returns 0 instead of throwing.
class string_source : public arma::io::reader_source {
public:
    explicit string_source(std::string data) : data_(std::move(data)) {}
    std::uint64_t read(void* buffer, std::uint64_t count) override {
        const std::uint64_t n = std::min<std::uint64_t>(count, data_.size() - position_);
        std::memcpy(buffer, data_.data() + position_, n);
        position_ += n;
        return n;
    }
    void seek(std::int64_t position) override { position_ = static_cast<std::size_t>(position); }
    std::int64_t size() override { return static_cast<std::int64_t>(data_.size()); }

private:
    std::string data_;
    std::size_t position_ = 0;
};

std::string numbered_bytes(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        // The values repeat every 251 bytes, so bytes taken from a wrong offset differ from the
        // expected ones unless the error is a multiple of 251.
        bytes[i] = static_cast<char>(i % 251);
    }
    return bytes;
}

TEST(binary_reader_peek, shows_buffered_bytes_in_place_and_consume_moves_past_them) {
    const std::string data = numbered_bytes(arma::binary_reader::capacity + 100);
    arma::binary_reader reader(std::make_unique<string_source>(data));
    // Nothing is buffered before the first read.
    EXPECT_EQ(reader.peek(1), nullptr);
    // Zero bytes are available even from an empty buffer, so the answer is a real pointer and not
    // the null that means "not buffered".
    EXPECT_NE(reader.peek(0), nullptr);

    std::uint32_t first = 0;
    reader.read_value(first);
    // The four-byte read above filled the block, so these eight bytes are offsets 4 to 11 of the
    // data.
    const unsigned char* bytes = reader.peek(8);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(std::memcmp(bytes, data.data() + 4, 8), 0);
    EXPECT_EQ(reader.position(), 4); // peeking consumes nothing

    reader.consume(8);
    EXPECT_EQ(reader.position(), 12);
    EXPECT_EQ(reader.remaining(), data.size() - 12);
    std::uint8_t next = 0;
    reader.read_value(next);
    // Four bytes read and eight consumed leave the reader at offset 12.
    EXPECT_EQ(next, static_cast<std::uint8_t>(data[12]));
}

TEST(binary_reader_peek, is_null_when_the_block_does_not_hold_all_the_bytes) {
    const std::string data = numbered_bytes(arma::binary_reader::capacity + 100);
    arma::binary_reader reader(std::make_unique<string_source>(data));
    // Skipping before anything is buffered makes the first block start at byte 1 instead of byte
    // 0.
    reader.skip(1);
    std::uint8_t byte = 0;
    reader.read_value(byte);                                          // fills the first block
    // The block holds capacity bytes and one of them has just been read, which leaves capacity - 1
    // to peek at.
    const std::uint64_t in_block = arma::binary_reader::capacity - 1; // block from byte 1
    EXPECT_NE(reader.peek(in_block), nullptr);
    EXPECT_EQ(reader.peek(in_block + 1), nullptr); // would cross into the next block
    EXPECT_EQ(reader.position(), 2);

    // A read across the block's end still works after a refused peek.
    std::string rest(data.size() - 2, '\0');
    // This asks for capacity + 98 bytes: capacity - 1 come from the current block and the last 99
    // from beyond it.
    reader.read_bytes(rest.data(), rest.size());
    EXPECT_EQ(rest, data.substr(2));
    EXPECT_TRUE(reader.at_end());
    EXPECT_NE(reader.peek(0), nullptr);
    EXPECT_EQ(reader.peek(1), nullptr);
}

} // namespace
