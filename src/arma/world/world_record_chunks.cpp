#include "arma/world/world_record_chunks.hpp"

#include "arma/exceptions.hpp"

#include <algorithm>

namespace arma {

namespace {

// What a speculative start must look like: this many records in a row whose
// paths are of a plausible length and hold no control characters. Transforms
// and ids can hold any bytes, but a run of four such length fields followed
// by such paths does not arise inside other records' bytes by chance; and a
// wrong guess only costs the chunk's decoding again.
constexpr int records_in_a_row = 4;
constexpr std::uint32_t longest_plausible_path = 1024;
// Longer records are only read once their place is known.
constexpr std::uint64_t longest_speculative_record = std::uint64_t{1} << 20;

} // namespace

world_record_chunks::world_record_chunks(const binary_reader& reader, std::uint64_t chunk_bytes)
    : source_(reader.source()), begin_(static_cast<std::uint64_t>(reader.position())),
      size_(begin_ + reader.remaining()), chunk_bytes_(std::max<std::uint64_t>(chunk_bytes, 1)),
      count_(static_cast<std::size_t>((size_ - begin_ + chunk_bytes_ - 1) / chunk_bytes_)) {}

void world_record_chunks::load(std::size_t chunk, buffer& into) const {
    const std::uint64_t begin = chunk_begin(chunk);
    const std::uint64_t wanted = std::min(chunk_end(chunk) + tail_bytes, size_) - begin;
    if (into.capacity < wanted) {
        into.bytes = std::make_unique_for_overwrite<unsigned char[]>(wanted);
        into.capacity = wanted;
    }
    into.begin = begin;
    into.available = begin;
    try {
        into.available = begin + source_.read_at(into.bytes.get(), wanted, begin);
    } catch (const format_exception&) {
        // Whatever is decoded from this chunk meets its read error in
        // decode_outside, where it is read again.
    }
}

bool world_record_chunks::looks_like_records(std::uint64_t at, const buffer& from) const {
    for (int record = 0; record < records_in_a_row; ++record) {
        if (size_ - at < record_head || at + record_head > from.available) {
            // The list ends, or the bytes read do: as far as can be told, a
            // run of records.
            return record > 0;
        }
        const unsigned char* bytes = from.bytes.get() + (at - from.begin);
        std::uint32_t length = 0;
        std::memcpy(&length, bytes + fixed_size, sizeof length);
        if (length == 0 || length > longest_plausible_path) {
            return false;
        }
        if (at + record_head + length > from.available) {
            return record > 0;
        }
        const unsigned char* path = bytes + record_head;
        if (std::any_of(path, path + length, [](unsigned char c) { return c < 0x20; })) {
            return false;
        }
        at += record_head + length;
    }
    return true;
}

std::uint64_t world_record_chunks::find_entry(std::size_t chunk, const buffer& from) const {
    const std::uint64_t end = chunk_end(chunk);
    for (std::uint64_t at = chunk_begin(chunk); at < end; ++at) {
        if (looks_like_records(at, from)) {
            return at;
        }
    }
    return end;
}

// The checks of world_file_reader::next_object for a record that is not
// wholly among the bytes read: the list ends, a field runs past the end, or
// the record is read on its own.
const unsigned char* world_record_chunks::decode_outside(std::uint64_t at, buffer& into,
                                                         bool speculative, ending& end) const {
    const std::uint64_t left = size_ - at;
    if (left < fixed_size) {
        end = ending::end_of_records;
        return nullptr;
    }
    if (left < record_head) {
        end = ending::truncated_field;
        return nullptr;
    }
    try {
        std::uint32_t length = 0;
        if (at + record_head <= into.available) {
            std::memcpy(&length, into.bytes.get() + (at - into.begin) + fixed_size, sizeof length);
        } else if (source_.read_at(&length, sizeof length, at + fixed_size) != sizeof length) {
            end = ending::read_error;
            return nullptr;
        }
        if (left - record_head < length) {
            end = ending::truncated_variable_size_field;
            return nullptr;
        }
        const std::uint64_t size = record_head + std::uint64_t{length};
        if (speculative && size > longest_speculative_record) {
            end = ending::no_entry;
            return nullptr;
        }
        if (into.long_capacity < size) {
            into.long_record = std::make_unique_for_overwrite<unsigned char[]>(size);
            into.long_capacity = size;
        }
        if (source_.read_at(into.long_record.get(), size, at) != size) {
            end = ending::read_error;
            return nullptr;
        }
        // The length read again with the rest: it is the one decoded.
        std::uint32_t length_reread = 0;
        std::memcpy(&length_reread, into.long_record.get() + fixed_size, sizeof length_reread);
        if (length_reread != length) {
            end = ending::read_error; // the file changed under the reads
            return nullptr;
        }
        return into.long_record.get();
    } catch (const format_exception&) {
        end = ending::read_error;
        return nullptr;
    }
}

void world_record_chunks::throw_for(ending end) {
    switch (end) {
    case ending::truncated_field:
        throw_truncated_field();
    case ending::truncated_variable_size_field:
        throw_truncated_variable_size_field();
    case ending::read_error:
    case ending::no_entry:
        throw_read_error();
    case ending::next_chunk:
    case ending::end_of_records:
        return;
    }
}

} // namespace arma
