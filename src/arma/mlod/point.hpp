#pragma once

#include <cstdint>

namespace arma::mlod {

// A point of a level of detail, laid out as in the file.
struct point {
    float x = 0;
    float y = 0;
    float z = 0;
    std::uint32_t flags = 0; // kept, not interpreted
};

static_assert(sizeof(point) == 16, "points are read straight into point tables");

} // namespace arma::mlod
