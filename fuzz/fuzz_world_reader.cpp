// Fuzzes the world file reader over an in-memory source: header, grids, name
// list and every object record up to the end.

#include "arma/exceptions.hpp"
#include "arma/io/binary_reader.hpp"
#include "arma/world/world_file_reader.hpp"
#include "support/memory_reader_source.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Small source blocks make the reader refill and cross blocks on short inputs.
    arma::binary_reader reader(
        std::make_unique<tarvane::fuzzing::memory_reader_source>(data, size, 61));
    try {
        arma::world_file_reader world(reader);
        arma::world_object object;
        while (world.next_object(object)) {
        }
        // The list ends only when less than one record's fixed part is left.
        if (reader.remaining() >= arma::world_file_reader::record_fixed_size) {
            __builtin_trap();
        }
    } catch (const arma::format_exception&) {
    }
    return 0;
}
