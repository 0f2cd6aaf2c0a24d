#pragma once

#include "arma/mlod/model.hpp"
#include "arma/mlod/vector3.hpp"

namespace arma::mlod {

// The box around every point of every level of detail, whatever its
// resolution; all zeros for a model without points.
box bounding_box(const model& measured);

} // namespace arma::mlod
