/*
 * Checks a buffered reader over an in-memory source that can deliver short reads and counts the
 * bytes and seeks asked of it. Each test builds its data as a string, wraps it in a fixture and
 * compares values, position and remaining length after each step. Damaged input is covered
 * throughout: a field that does not fit must give the right exception type and message, and the
 * tests go on using the reader after a refusal to show where it was left.
 */
#include "arma/exceptions.hpp"
#include "arma/io/binary_reader.hpp"
#include "support/byte_writer.hpp"

#include <array>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using tarvane::testing::byte_writer;

constexpr const char* field_message = "A field in the file exceeds the end of the file.";
constexpr const char* size_message =
    "A size field in the file specified a length that exceeds the end of the file.";

// Bytes in memory, delivered at most `chunk` at a time; counts what the reader
// asks of it so that tests can tell a seek from a read-through.
class memory_source : public arma::io::reader_source {
public:
    // Kept outside the source because the source is handed over to the reader, while the tests
    // still need the counts.
    struct counters {
        std::uint64_t bytes_read = 0;
        int seeks = 0;
    };

    memory_source(std::string data, counters& seen, std::uint64_t chunk)
        : data_(std::move(data)), seen_(seen), chunk_(chunk) {}

    std::uint64_t read(void* buffer, std::uint64_t count) override {
        const std::uint64_t n = std::min({count, chunk_, data_.size() - position_});
        // A read at the end throws instead of returning 0. Its message differs from the truncation
        // messages the tests expect, so those tests pass only if the reader notices the shortage
        // without asking the source for more.
        if (n == 0) {
            throw arma::format_exception("Error while reading file.");
        }
        std::memcpy(buffer, data_.data() + position_, n);
        position_ += n;
        seen_.bytes_read += n;
        return n;
    }
    void seek(std::int64_t position) override {
        position_ = static_cast<std::size_t>(position);
        ++seen_.seeks;
    }
    std::int64_t size() override { return static_cast<std::int64_t>(data_.size()); }

private:
    std::string data_;
    std::size_t position_ = 0;
    counters& seen_;
    std::uint64_t chunk_;
};

// The source inside the reader keeps a reference to seen, so seen must be declared first: members
// are destroyed in reverse order, and the counters then outlive the source.
struct reader_fixture {
    memory_source::counters seen;
    arma::binary_reader reader;

    // The default chunk is the largest 64-bit value, so it never limits a read.
    explicit reader_fixture(std::string data, std::uint64_t chunk = ~std::uint64_t{0})
        : reader(std::make_unique<memory_source>(std::move(data), seen, chunk)) {}
};

// Runs `action` and checks that it throws exactly E with `message`.
template <class E>
void expect_error(const std::function<void()>& action, const std::string& message) {
    // An exception of an unrelated type is not caught here; it leaves the helper and gtest reports
    // it as a failure of the test.
    try {
        action();
        ADD_FAILURE() << "no exception, expected: " << message;
    } catch (const E& error) {
        EXPECT_EQ(error.message(), message);
    }
}

std::string pattern(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        // The step of 7 is odd, so the sequence 1, 8, 15 and so on passes through all 256 byte
        // values before it repeats.
        bytes[i] = static_cast<char>(i * 7 + 1);
    }
    return bytes;
}

TEST(binary_reader, empty_data_is_at_end_and_every_read_is_truncated) {
    reader_fixture f("");
    EXPECT_TRUE(f.reader.at_end());
    EXPECT_EQ(f.reader.remaining(), 0u);
    std::uint32_t value = 0;
    expect_error<arma::truncated_field>([&] { f.reader.read_value(value); }, field_message);
    expect_error<arma::truncated_field>([&] { f.reader.read_zstring(); }, field_message);
    expect_error<arma::truncated_field>([&] { f.reader.read_fixed_string(1); }, field_message);
    expect_error<arma::truncated_field>([&] { f.reader.read_sized_string(); }, field_message);
    // Nothing to read for these.
    std::vector<std::uint32_t> untouched{5, 6};
    // A count of zero leaves the vector as it was instead of clearing it, and is no error even at
    // the end of the data.
    f.reader.read_array(untouched, 0);
    EXPECT_EQ(untouched, (std::vector<std::uint32_t>{5, 6}));
    EXPECT_EQ(f.reader.read_fixed_string(0), "");
    f.reader.skip(0);
    EXPECT_TRUE(f.reader.at_end());
}

TEST(binary_reader, field_running_past_the_end_is_truncated) {
    // Three bytes are present but the value needs four; having some of its bytes is not enough.
    reader_fixture f("abc");
    std::uint32_t value = 0;
    expect_error<arma::truncated_field>([&] { f.reader.read_value(value); }, field_message);
}

TEST(binary_reader, reads_little_endian_values_in_order) {
    reader_fixture f(byte_writer{}.u8(9).u32(0xdeadbeef).f32(-2.5f).bytes());
    std::uint8_t byte = 0;
    std::uint32_t word = 0;
    float number = 0;
    f.reader.read_value(byte);
    f.reader.read_value(word);
    // One byte and one four-byte word are consumed out of nine, which leaves the four bytes of the
    // float.
    EXPECT_EQ(f.reader.position(), 5);
    EXPECT_EQ(f.reader.remaining(), 4u);
    f.reader.read_value(number);
    EXPECT_EQ(byte, 9);
    EXPECT_EQ(word, 0xdeadbeefu);
    EXPECT_EQ(number, -2.5f);
    EXPECT_TRUE(f.reader.at_end());
}

// Fields that straddle a block boundary, and sources that deliver less than
// asked, both come out whole.
TEST(binary_reader, fields_straddling_blocks_are_read_whole) {
    const std::string data = pattern(3 * arma::binary_reader::capacity + 123);
    // The limits of 7 and 1000 bytes make the source answer short. With 7, even the ten-byte head
    // cannot come from a single delivery.
    for (std::uint64_t chunk : {~std::uint64_t{0}, std::uint64_t{7}, std::uint64_t{1000}}) {
        SCOPED_TRACE(chunk);
        reader_fixture f(data, chunk);
        std::array<char, 10> head{};
        f.reader.read_value(head);
        std::array<char, 48> straddling{};
        f.reader.skip(static_cast<std::int64_t>(arma::binary_reader::capacity - 20));
        f.reader.read_value(straddling);
        // Ten bytes read plus capacity - 20 skipped give capacity - 10. With an unlimited source
        // the 48-byte field then takes 10 bytes from the first block and 38 from the next.
        const auto at = arma::binary_reader::capacity - 10;
        EXPECT_EQ(std::string(straddling.data(), 48), data.substr(at, 48));
        // A read longer than the buffer.
        std::string big(2 * arma::binary_reader::capacity + 5, '\0');
        f.reader.read_bytes(big.data(), big.size());
        EXPECT_EQ(big, data.substr(at + 48, big.size()));
        EXPECT_EQ(f.reader.position(), static_cast<std::int64_t>(at + 48 + big.size()));
        EXPECT_EQ(f.reader.remaining(), data.size() - (at + 48 + big.size()));
    }
}

TEST(binary_reader, skip_seeks_past_unbuffered_data_and_stops_at_the_end) {
    const std::string data = pattern(10 * arma::binary_reader::capacity);
    reader_fixture f(data);
    std::uint32_t value = 0;
    f.reader.read_value(value);
    f.reader.skip(100); // within the buffered block
    EXPECT_EQ(f.seen.seeks, 0);
    f.reader.skip(static_cast<std::int64_t>(5 * arma::binary_reader::capacity));
    EXPECT_EQ(f.seen.seeks, 1);
    // The position is now 4 + 100 + 5 * capacity, far outside the first block, so the next read
    // has to fetch a second one.
    const std::int64_t at = f.reader.position();
    f.reader.read_value(value);
    std::uint32_t expected = 0;
    std::memcpy(&expected, data.data() + at, 4);
    EXPECT_EQ(value, expected);
    // Only two blocks were ever read: the skipped bytes were not.
    EXPECT_EQ(f.seen.bytes_read, 2 * arma::binary_reader::capacity);

    expect_error<arma::truncated_field>(
        [&] { f.reader.skip(static_cast<std::int64_t>(f.reader.remaining() + 1)); }, field_message);
    // Added to the current position, this count would overflow a signed 64-bit integer; it must
    // still be reported as a truncation.
    expect_error<arma::truncated_field>(
        [&] { f.reader.skip(std::numeric_limits<std::int64_t>::max()); }, field_message);
    // This reaches the end exactly, which also shows that the two refused skips did not move the
    // reader.
    f.reader.skip(static_cast<std::int64_t>(f.reader.remaining()));
    EXPECT_TRUE(f.reader.at_end());
    EXPECT_EQ(f.reader.position(), static_cast<std::int64_t>(data.size()));
    // A negative count is a mistake of the caller and not of the file, hence the different
    // exception type.
    EXPECT_THROW(f.reader.skip(-1), arma::internal_exception);
}

TEST(binary_reader, zero_terminated_strings) {
    std::string data = "abc";
    data += '\0';
    data += '\0';
    data += std::string(arma::binary_reader::capacity, 'x'); // crosses a block
    data += '\0';
    data += "tail";
    reader_fixture f(data);
    EXPECT_EQ(f.reader.read_zstring(), "abc");
    // Two zero bytes in a row mean an empty string, not the end of the data.
    EXPECT_EQ(f.reader.read_zstring(), "");
    EXPECT_EQ(f.reader.read_zstring(), std::string(arma::binary_reader::capacity, 'x'));
    // The remaining "tail" has no zero byte after it, so the string never ends within the data.
    expect_error<arma::truncated_field>([&] { f.reader.read_zstring(); }, field_message);
}

TEST(binary_reader, fixed_width_strings) {
    byte_writer w;
    w.fixed_string("abc", 64).raw(std::string(64, 'n')).u8(1);
    {
        reader_fixture f(w.bytes());
        EXPECT_EQ(f.reader.read_fixed_string(64), "abc");
        EXPECT_EQ(f.reader.position(), 64);
        // Text that fills the whole field needs no zero byte; the result is limited by the width
        // alone.
        EXPECT_EQ(f.reader.read_fixed_string(64), std::string(64, 'n'));
        EXPECT_EQ(f.reader.position(), 128);
    }
    {
        // The zero byte lies in the next block.
        std::string data(arma::binary_reader::capacity - 5, 'p');
        data += "abcdefg";
        data += '\0';
        data += "zz";
        reader_fixture f(data);
        f.reader.skip(static_cast<std::int64_t>(arma::binary_reader::capacity - 5));
        // The field is seven letters, a zero and "zz". What follows the zero is left out of the
        // text but still consumed, so the ten bytes reach the end of the data.
        EXPECT_EQ(f.reader.read_fixed_string(10), "abcdefg");
        EXPECT_TRUE(f.reader.at_end());
    }
    {
        // The text ends in time but the rest of the field does not.
        reader_fixture f(std::string("ab\0cd", 5));
        expect_error<arma::truncated_field>([&] { f.reader.read_fixed_string(64); }, field_message);
    }
}

TEST(binary_reader, sized_strings) {
    byte_writer w;
    // The length comes from the count in front, so a zero byte inside the text is kept, unlike in
    // the other two kinds of string.
    w.sized_string(std::string("a\0b", 3)).sized_string("").sized_string("longer text").u32(9);
    w.raw("12345678");
    reader_fixture f(w.bytes());
    EXPECT_EQ(f.reader.read_sized_string(), std::string("a\0b", 3));
    // The overload that fills an existing string must replace its old content, also when the new
    // text is empty.
    std::string reused = "previous content that is long";
    f.reader.read_sized_string(reused);
    EXPECT_EQ(reused, "");
    f.reader.read_sized_string(reused);
    EXPECT_EQ(reused, "longer text");
    // Count 9 with 8 bytes left: only the count is consumed.
    const std::int64_t before = f.reader.position();
    expect_error<arma::truncated_variable_size_field>([&] { f.reader.read_sized_string(); },
                                                      size_message);
    EXPECT_EQ(f.reader.position(), before + 4);
}

TEST(binary_reader, arrays_are_checked_before_they_grow) {
    byte_writer w;
    for (std::uint32_t i = 0; i < 6; ++i) {
        w.u32(i);
    }
    reader_fixture f(w.bytes());
    std::vector<std::uint32_t> values{77};
    f.reader.read_array(values, 0);
    EXPECT_EQ(values, (std::vector<std::uint32_t>{77}));
    f.reader.read_array(values, 2);
    EXPECT_EQ(values, (std::vector<std::uint32_t>{0, 1}));

    // More than what is left, and a count whose byte size wraps 64 bits.
    struct big {
        char bytes[16];
    };
    std::vector<big> untouched;
    // Six words make 24 bytes and 8 are read, so 16 are left; two elements of 16 bytes would need
    // 32.
    expect_error<arma::truncated_variable_size_field>([&] { f.reader.read_array(untouched, 2); },
                                                      size_message);
    // The count is 2^60 + 1, and times 16 that is 2^64 + 16, which wraps to 16. That is exactly
    // what is left, so a check on the wrapped product would let it through.
    expect_error<arma::truncated_variable_size_field>(
        [&] { f.reader.read_array(untouched, (std::uint64_t{1} << 60) + 1); }, size_message);
    // A capacity of zero shows that the count was refused before any memory was reserved for it.
    EXPECT_EQ(untouched.capacity(), 0u);
    EXPECT_EQ(f.reader.position(), 8);

    // Both refused arrays consumed nothing, so the last four words are still there to be read.
    f.reader.read_array(values, 4);
    EXPECT_EQ(values, (std::vector<std::uint32_t>{2, 3, 4, 5}));
    EXPECT_TRUE(f.reader.at_end());
    f.reader.read_array(values, 0); // nothing left, nothing asked
}

} // namespace
