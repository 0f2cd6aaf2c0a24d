// Decodes the same world file twice, as one thread reads it (record after
// record) and as several threads do (in parts, each from a guess at where its
// first record begins, kept only when the part before ended there and
// decoded again from the right place otherwise), and requires the same
// records and the same ending: where the list ends, or the same exception.
// The first byte of the input chooses the part size, so that parts cut
// records, paths and the length fields anywhere.

#include "arma/exceptions.hpp"
#include "arma/io/binary_reader.hpp"
#include "arma/world/world_file_reader.hpp"
#include "arma/world/world_object.hpp"
#include "arma/world/world_record_chunks.hpp"
#include "support/memory_reader_source.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

struct record {
    std::array<float, 12> transform;
    std::uint32_t id;
    std::string path;

    // Bit for bit: a NaN in a transform must come out as the same NaN.
    bool operator==(const record& other) const {
        return std::memcmp(transform.data(), other.transform.data(), sizeof transform) == 0 &&
               id == other.id && path == other.path;
    }
};

// What decoding the records gave: every record, and the exception that ended
// the list, when one did (its class and message).
struct decoded {
    std::vector<record> records;
    std::string failure;

    bool operator==(const decoded&) const = default;
};

std::string describe(const arma::format_exception& error) {
    return std::string(typeid(error).name()) + ": " + error.message();
}

std::unique_ptr<arma::io::reader_source> source_of(const std::uint8_t* data, std::size_t size) {
    return std::make_unique<tarvane::fuzzing::memory_reader_source>(data, size, 61);
}

decoded one_record_after_another(const std::uint8_t* data, std::size_t size) {
    decoded result;
    arma::binary_reader reader(source_of(data, size));
    arma::world_file_reader world(reader);
    try {
        arma::world_object object;
        while (world.next_object(object)) {
            result.records.push_back({object.transform, object.id, object.model_path});
        }
    } catch (const arma::format_exception& error) {
        result.failure = describe(error);
    }
    return result;
}

decoded in_parts(const std::uint8_t* data, std::size_t size, std::uint64_t part_bytes) {
    using ending = arma::world_record_chunks::ending;
    decoded result;
    arma::binary_reader reader(source_of(data, size));
    arma::world_file_reader world(reader);
    const arma::world_record_chunks parts(reader, part_bytes);
    arma::world_record_chunks::buffer buffer;
    std::vector<record> part;
    const auto keep = [&part](const arma::world_object_view& object) {
        part.push_back({object.transform, object.id, std::string(object.model_path)});
    };
    std::uint64_t next = parts.first_record();
    for (std::size_t i = 0; i < parts.count(); ++i) {
        if (next >= parts.chunk_end(i)) {
            continue; // no record begins in this part
        }
        part.clear();
        auto outcome = parts.decode(i, buffer, i == 0 ? std::optional(next) : std::nullopt, keep);
        if (outcome.end == ending::no_entry || outcome.entry != next) {
            part.clear();
            outcome = parts.decode(i, buffer, next, keep);
        }
        result.records.insert(result.records.end(), part.begin(), part.end());
        next = outcome.exit;
        if (outcome.end != ending::next_chunk) {
            try {
                arma::world_record_chunks::throw_for(outcome.end);
            } catch (const arma::format_exception& error) {
                result.failure = describe(error);
            }
            break;
        }
    }
    return result;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    const std::uint64_t part_bytes = 1 + std::uint64_t{data[0]} * 3;
    ++data;
    --size;
    decoded serial;
    try {
        serial = one_record_after_another(data, size);
    } catch (const arma::format_exception&) {
        return 0; // the header is wrong: no record is read either way
    }
    if (!(in_parts(data, size, part_bytes) == serial)) {
        __builtin_trap();
    }
    return 0;
}
