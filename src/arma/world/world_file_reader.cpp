#include "arma/world/world_file_reader.hpp"

#include <cstdint>
#include <string>

namespace arma {

namespace {

// Skips a grid of width x height cells. The size comes from the file, so it is
// computed without wrapping: a grid larger than what the file holds, even
// beyond 64 bits, is a field that runs past the end of the file.
void skip_grid(binary_reader& reader, std::uint32_t width, std::uint32_t height,
               std::uint64_t cell_bytes) {
    std::uint64_t bytes = 0;
    if (__builtin_mul_overflow(std::uint64_t{width} * height, cell_bytes, &bytes) ||
        bytes > reader.remaining()) {
        throw_truncated_field();
    }
    reader.skip(static_cast<std::int64_t>(bytes));
}

void skip_name_list(binary_reader& reader) {
    std::uint32_t entries = 0;
    reader.read_value(entries);
    // An entry is a run of strings ended by an empty one.
    std::string scratch;
    for (std::uint32_t counted = 0; counted < entries;) {
        reader.read_sized_string(scratch);
        if (scratch.empty()) {
            ++counted;
        }
    }
}

} // namespace

world_file_reader::world_file_reader(binary_reader& reader,
                                     const std::function<void(const signature&)>& signature_read)
    : reader_(reader) {
    signature head{}; // not checked: any four bytes are accepted
    std::uint32_t w1 = 0, h1 = 0, w2 = 0, h2 = 0;
    std::uint32_t value = 0; // not used
    reader_.read_value(head);
    if (signature_read) {
        signature_read(head);
    }
    reader_.read_value(w1);
    reader_.read_value(h1);
    reader_.read_value(w2);
    reader_.read_value(h2);
    reader_.read_value(value);
    // The grid whose sizes come second (4-byte cells) is stored first.
    skip_grid(reader_, w2, h2, 4);
    skip_grid(reader_, w1, h1, 2);
    skip_name_list(reader_);
    reader_.check_source();
}

} // namespace arma
