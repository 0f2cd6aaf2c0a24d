#pragma once

#include <cstdint>

namespace arma::mlod {

// Two point indices, laid out as in the file.
struct sharp_edge {
    std::uint32_t first = 0;
    std::uint32_t second = 0;
};

static_assert(sizeof(sharp_edge) == 8, "sharp edges are read straight into edge tables");

} // namespace arma::mlod
