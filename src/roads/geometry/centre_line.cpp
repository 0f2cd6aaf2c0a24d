#include "roads/geometry/centre_line.hpp"

#include <cmath>

namespace tarvane {

namespace {

// More steps than this cannot be told apart on a float grid anyway; the cap
// keeps the count representable for absurdly small division angles.
constexpr float max_arc_steps = 16777216.0f; // 2^24

} // namespace

std::int64_t arc_steps(float angle, float division_angle) {
    const float step = division_angle * 3.1415927f / 180.0f;
    if (!(step > 0.0f)) {
        return 1;
    }
    const float count = std::ceil(std::fabs(angle) / step);
    if (!(count >= 1.0f)) {
        return 1;
    }
    return static_cast<std::int64_t>(count < max_arc_steps ? count : max_arc_steps);
}

} // namespace tarvane
