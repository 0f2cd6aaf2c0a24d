#pragma once

#include "roads/geometry/points.hpp"

#include <array>

namespace tarvane {

// Carries a model point into the world with an object's 4x3 transform. The two
// products are added first and the position term last, in float: object
// loading places piece ends this way and line tracing places the points of
// straight pieces the same way, so a traced straight piece begins and ends
// exactly on its end positions.
inline world_point place(const model_point& point, const std::array<float, 12>& t) {
    return world_point{point.x * t[0] + point.z * t[6] + t[9],
                       point.x * t[2] + point.z * t[8] + t[11]};
}

} // namespace tarvane
