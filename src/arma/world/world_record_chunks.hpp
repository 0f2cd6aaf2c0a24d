#pragma once

#include "arma/io/binary_reader.hpp"
#include "arma/world/world_file_reader.hpp"
#include "arma/world/world_object.hpp"

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>

namespace arma {

// The object records of a world file cut into byte ranges (chunks) that
// threads can decode apart. A record belongs to the chunk it begins in.
//
// Where a chunk's first record begins is only known once the chunk before
// has been decoded, since each record's place follows from the length field
// of the one before. So a chunk is decoded speculatively from the first place
// that looks like a run of records; whoever takes the chunks in file order
// keeps that decoding only if it began where the chunk before left off, and
// otherwise decodes the chunk again from there. Either way the records, and
// where and how the list ends, are exactly the ones world_file_reader reads:
// the same bounds checks, in the same order, on the same bytes.
//
// Bytes are copied with positional reads of the file (never through a
// mapping), so a chunk's bytes count in the resident set only while it is
// decoded, and a file that shrinks reads short rather than raising bus
// errors.
class world_record_chunks {
public:
    // How a chunk's decoding ended.
    enum class ending {
        next_chunk,                    // at `exit`, a record that begins in a later chunk
        end_of_records,                // too few bytes for a record were left: the list ends
        truncated_field,               // a record's length field runs past the end
        truncated_variable_size_field, // its path runs past the end
        read_error,                    // the file ended sooner than its size said, or a read failed
        no_entry, // speculative only: nothing looked like a run of records, or one went astray
    };

    struct result {
        std::uint64_t entry = 0; // where decoding began
        std::uint64_t exit = 0;  // for next_chunk: where the next record begins
        ending end = ending::no_entry;
    };

    // A chunk's bytes and a little beyond (most records that begin in it
    // end there), and a record too long for that. One per thread.
    struct buffer {
        std::unique_ptr<unsigned char[]> bytes;
        std::uint64_t capacity = 0;
        std::uint64_t begin = 0;     // the file offset of bytes[0]
        std::uint64_t available = 0; // the file offset where the bytes read end
        std::unique_ptr<unsigned char[]> long_record;
        std::uint64_t long_capacity = 0;
    };

    // `reader` stands at the first record (as world_file_reader's constructor
    // leaves it) on a source that reads_at; it is not read from here.
    world_record_chunks(const binary_reader& reader, std::uint64_t chunk_bytes);

    std::size_t count() const noexcept { return count_; }
    std::uint64_t first_record() const noexcept { return begin_; }
    std::uint64_t chunk_begin(std::size_t chunk) const noexcept {
        return begin_ + chunk * chunk_bytes_;
    }
    std::uint64_t chunk_end(std::size_t chunk) const noexcept {
        return chunk + 1 < count_ ? chunk_begin(chunk + 1) : size_;
    }

    // Decodes the records that begin in `chunk`, from `entry` (a record's
    // place, within the chunk) or, when none is given, from the first place
    // that looks like a run of records; `record(object)` is called for each
    // in file order, with the object valid during the call. Failed reads end
    // the decoding with read_error; nothing else fails. A speculative
    // decoding gives up (no_entry) rather than read a record longer than any
    // real one, which on a wrong guess could claim most of the file.
    template <typename Record>
    result decode(std::size_t chunk, buffer& into, std::optional<std::uint64_t> entry,
                  Record&& record) const {
        return decode(chunk, into, entry, !entry, record);
    }

    // The same, where `speculative` says whether the decoding rests on a
    // guess: a place found in this chunk (no `entry`), or an `entry` that a
    // speculative decoding of the chunks before led to, which is bounded as
    // one.
    template <typename Record>
    result decode(std::size_t chunk, buffer& into, std::optional<std::uint64_t> entry,
                  bool speculative, Record&& record) const {
        load(chunk, into);
        const std::uint64_t end = chunk_end(chunk);
        std::uint64_t at = entry ? *entry : find_entry(chunk, into);
        result outcome{at, at, ending::next_chunk};
        if (at >= end) {
            outcome.end = entry ? ending::next_chunk : ending::no_entry;
            return outcome;
        }
        world_object_view object;
        while (at < end) {
            // Most records lie wholly among the bytes read: no check can
            // fail for them, since those bytes end within the file.
            std::uint32_t length = 0;
            const unsigned char* bytes = nullptr;
            if (at + record_head <= into.available) {
                bytes = into.bytes.get() + (at - into.begin);
                std::memcpy(&length, bytes + fixed_size, sizeof length);
            }
            if (bytes == nullptr || at + record_head + length > into.available) {
                bytes = decode_outside(at, into, speculative || !entry, outcome.end);
                if (bytes == nullptr) {
                    outcome.exit = at;
                    return outcome;
                }
                std::memcpy(&length, bytes + fixed_size, sizeof length);
            }
            world_file_reader::view_record(bytes, length, object);
            record(object);
            at += record_head + length;
        }
        outcome.exit = at;
        if (at == size_) {
            outcome.end = ending::end_of_records; // the last record ends the file
        }
        return outcome;
    }

    // Throws what world_file_reader throws where a list ends so: the
    // truncation exceptions or "Error while reading file.". Nothing for a
    // list that goes on or ends cleanly.
    static void throw_for(ending end);

private:
    // A record's transform and id, then its path's length.
    static constexpr std::uint64_t fixed_size = world_file_reader::record_fixed_size;
    static constexpr std::uint64_t record_head = world_file_reader::record_head_size;
    // Read past a chunk's end, for the record that begins in it last.
    static constexpr std::uint64_t tail_bytes = 4096;

    void load(std::size_t chunk, buffer& into) const;
    std::uint64_t find_entry(std::size_t chunk, const buffer& from) const;
    bool looks_like_records(std::uint64_t at, const buffer& from) const;
    const unsigned char* decode_outside(std::uint64_t at, buffer& into, bool speculative,
                                        ending& end) const;

    const io::reader_source& source_;
    std::uint64_t begin_;
    std::uint64_t size_;
    std::uint64_t chunk_bytes_;
    std::size_t count_;
};

} // namespace arma
