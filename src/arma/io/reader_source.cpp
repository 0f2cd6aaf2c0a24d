/*
 * Fallback for sources without positional reads: a call throws the shared read error, whatever its
 * arguments.
 */
#include "arma/io/reader_source.hpp"

#include "arma/exceptions.hpp"

namespace arma::io {

std::uint64_t reader_source::read_at(void* /*buffer*/, std::uint64_t /*count*/,
                                     std::uint64_t /*offset*/) const {
    throw format_exception(read_error_message);
}

} // namespace arma::io
