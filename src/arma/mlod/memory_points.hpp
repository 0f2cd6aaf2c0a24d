#pragma once

#include "arma/mlod/model.hpp"
#include "arma/mlod/vector3.hpp"

#include <map>
#include <string>

namespace arma::mlod {

// Resolution of the Memory level of detail, which holds a model's named points.
inline constexpr float memory_resolution = 1e15f;

// The named points of the Memory level of detail: every selection that holds
// exactly one point (non-zero weight), with that point's position. Empty when
// the model has no Memory level of detail.
std::map<std::string, vector3> memory_points(const model& queried);

} // namespace arma::mlod
