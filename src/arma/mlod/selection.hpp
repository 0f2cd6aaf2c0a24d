#pragma once

#include <cstdint>
#include <vector>

namespace arma::mlod {

// A named selection: a point or face belongs to it when its weight is non-zero.
struct selection {
    std::vector<std::uint8_t> point_weights; // one per point, in point order
    std::vector<std::uint8_t> face_weights;  // one per face, in face order
};

} // namespace arma::mlod
