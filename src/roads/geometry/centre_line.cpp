#include "roads/geometry/centre_line.hpp"

#include "roads/geometry/portable_math.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tarvane {

namespace {

// More steps than this cannot be told apart on a float grid anyway; the cap
// keeps the count representable for absurdly small division angles.
constexpr float max_arc_steps = 16777216.0f; // 2^24

double length(double x, double y) {
    return std::sqrt(x * x + y * y);
}

// An arc in double: the offsets from its centre to its first and last
// point, the last being the first turned by `angle` as `draw` turns it.
struct placed_arc {
    double cx = 0.0;
    double cy = 0.0;
    double ux = 0.0;
    double uy = 0.0;
    double ex = 0.0;
    double ey = 0.0;
    double angle = 0.0;

    placed_arc(world_point first, world_point centre, float turn)
        : cx(centre.x), cy(centre.y), ux(static_cast<double>(first.x) - cx),
          uy(static_cast<double>(first.y) - cy), angle(turn) {
        // The tool's own sine and cosine, as `draw` turns the arc.
        const portable::sine_cosine turned = portable::sin_cos(angle);
        ex = ux * turned.cos - uy * turned.sin;
        ey = uy * turned.cos + ux * turned.sin;
    }

    double radius() const { return length(ux, uy); }

    // Whether the direction (vx, vy) from the centre lies within the arc's
    // turn, its ends included. A turn of up to half a circle is where both
    // the first offset turns towards v and v towards the last one; a larger
    // turn leaves out only what lies beyond both.
    bool spans(double vx, double vy) const {
        const double from_first = ux * vy - uy * vx;
        const double to_last = vx * ey - vy * ex;
        const double turn = std::fabs(angle);
        if (angle < 0.0) {
            return turn <= std::numbers::pi ? from_first <= 0.0 && to_last <= 0.0
                                            : from_first <= 0.0 || to_last <= 0.0;
        }
        return turn <= std::numbers::pi ? from_first >= 0.0 && to_last >= 0.0
                                        : from_first >= 0.0 || to_last >= 0.0;
    }

    std::optional<double> distance_across(world_point p) const {
        const double vx = static_cast<double>(p.x) - cx;
        const double vy = static_cast<double>(p.y) - cy;
        if (!spans(vx, vy)) {
            return std::nullopt;
        }
        return std::fabs(length(vx, vy) - radius());
    }
};

} // namespace

std::optional<double> distance_across(world_point p, world_point a, world_point b) {
    const double dx = static_cast<double>(b.x) - static_cast<double>(a.x);
    const double dy = static_cast<double>(b.y) - static_cast<double>(a.y);
    const double px = static_cast<double>(p.x) - static_cast<double>(a.x);
    const double py = static_cast<double>(p.y) - static_cast<double>(a.y);
    const double squared = dx * dx + dy * dy;
    if (!(squared > 0.0)) {
        return std::nullopt;
    }
    const double t = (px * dx + py * dy) / squared;
    if (!(t >= 0.0 && t <= 1.0)) {
        return std::nullopt;
    }
    return length(px - t * dx, py - t * dy);
}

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

std::optional<double> centre_line::distance_across(world_point p) const {
    const model_point from = reversed_ ? line_.end : line_.start;
    if (!line_.curved) {
        return tarvane::distance_across(p, place(from, transform_),
                                        place(reversed_ ? line_.start : line_.end, transform_));
    }
    const placed_arc arc(place(from, transform_), place(line_.centre, transform_),
                         reversed_ ? -line_.angle : line_.angle);
    return arc.distance_across(p);
}

} // namespace tarvane
