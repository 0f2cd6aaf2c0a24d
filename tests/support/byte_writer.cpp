/*
 * Appends each field to the end of one string, so the order of the calls is the layout of the
 * output. Nothing is aligned or patched afterwards: a size or count has to be known before the
 * data it describes is written.
 */
#include "support/byte_writer.hpp"

#include <bit>

namespace tarvane::testing {

byte_writer& byte_writer::u8(std::uint8_t value) {
    bytes_.push_back(static_cast<char>(value));
    return *this;
}

byte_writer& byte_writer::u32(std::uint32_t value) {
    // Shifting the value instead of copying its memory gives little-endian bytes on any host: 258
    // becomes 02 01 00 00.
    for (int shift = 0; shift < 32; shift += 8) {
        bytes_.push_back(static_cast<char>((value >> shift) & 0xffu));
    }
    return *this;
}

byte_writer& byte_writer::f32(float value) {
    return u32(std::bit_cast<std::uint32_t>(value));
}

byte_writer& byte_writer::raw(std::string_view bytes) {
    bytes_.append(bytes);
    return *this;
}

byte_writer& byte_writer::raw(const void* data, std::size_t count) {
    bytes_.append(static_cast<const char*>(data), count);
    return *this;
}

byte_writer& byte_writer::zeros(std::size_t count) {
    bytes_.append(count, '\0');
    return *this;
}

byte_writer& byte_writer::zstring(std::string_view text) {
    bytes_.append(text);
    bytes_.push_back('\0');
    return *this;
}

byte_writer& byte_writer::sized_string(std::string_view text) {
    u32(static_cast<std::uint32_t>(text.size()));
    bytes_.append(text);
    return *this;
}

byte_writer& byte_writer::fixed_string(std::string_view text, std::size_t width) {
    // Text that fills the width gets no terminating zero: at width 4, "abcde" gives "abcd", while
    // "ab" gets two zeros.
    const std::size_t taken = text.size() < width ? text.size() : width;
    bytes_.append(text.substr(0, taken));
    bytes_.append(width - taken, '\0');
    return *this;
}

} // namespace tarvane::testing
