#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tarvane::testing {

// Builds binary data in memory, field by field, in the little-endian layout
// of the asset formats. Every append returns the writer so that fields can be
// chained: w.u32(257).f32(1.5f).zstring("abc").
class byte_writer {
public:
    byte_writer& u8(std::uint8_t value);
    byte_writer& u32(std::uint32_t value);
    // The bit pattern of the float, as IEEE-754 single precision.
    byte_writer& f32(float value);
    byte_writer& raw(std::string_view bytes);
    byte_writer& raw(const void* data, std::size_t count);
    byte_writer& zeros(std::size_t count);
    // The text followed by one zero byte.
    byte_writer& zstring(std::string_view text);
    // A u32 byte count followed by the bytes (no terminator).
    byte_writer& sized_string(std::string_view text);
    // Exactly `width` bytes: the text, cut at `width`, padded with zero bytes.
    byte_writer& fixed_string(std::string_view text, std::size_t width);

    const std::string& bytes() const noexcept { return bytes_; }
    std::string take() noexcept { return std::move(bytes_); }
    std::size_t size() const noexcept { return bytes_.size(); }

private:
    std::string bytes_;
};

} // namespace tarvane::testing
