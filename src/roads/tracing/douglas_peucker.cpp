#include "roads/tracing/douglas_peucker.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tarvane {

namespace {

// The arithmetic below is Boost.Geometry's for float points, step for step:
// every coordinate widened to double before it is used, differences taken as
// written and products summed in the same order, so that every comparison
// sees the same bits.

// Squared distance from `p` to (qx, qy): north, then east, as Boost's
// Pythagoras sums the axes from the last.
double squared_distance(world_point p, double qx, double qy) {
    const double dy = static_cast<double>(p.y) - qy;
    const double dx = static_cast<double>(p.x) - qx;
    return dy * dy + dx * dx;
}

// Squared distance from `p` to the nearest point of the segment from `a` to
// `b`: an end when the projection of `p` onto the segment's line falls on or
// beyond it (a segment of no length gives `a`), else the projection.
double squared_distance_to_segment(world_point p, world_point a, world_point b) {
    const double ax = a.x;
    const double ay = a.y;
    const double vx = static_cast<double>(b.x) - ax;
    const double vy = static_cast<double>(b.y) - ay;
    const double wx = static_cast<double>(p.x) - ax;
    const double wy = static_cast<double>(p.y) - ay;
    const double along = wx * vx + wy * vy;
    if (along <= 0.0) {
        return squared_distance(p, ax, ay);
    }
    const double length_squared = vx * vx + vy * vy;
    if (length_squared <= along) {
        return squared_distance(p, b.x, b.y);
    }
    const double t = along / length_squared;
    return squared_distance(p, ax + vx * t, ay + vy * t);
}

// Boost's approximate equality of coordinates: equal, or both finite and no
// farther apart (in float) than float's epsilon times the larger magnitude,
// or times 1 below it.
bool nearly_equal(float a, float b) {
    if (a == b) {
        return true;
    }
    if (!std::isfinite(a) || !std::isfinite(b)) {
        return false;
    }
    const float scale = std::max(std::max(std::fabs(a), std::fabs(b)), 1.0f);
    return std::fabs(a - b) <= std::numeric_limits<float>::epsilon() * scale;
}

} // namespace

std::span<const world_point> douglas_peucker::simplify(std::span<const world_point> line,
                                                       float threshold) {
    const double threshold_wide = threshold;
    split(line, threshold_wide * threshold_wide);
    kept_.clear();
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (kept_flags_[i] != 0) {
            kept_.push_back(line[i]);
        }
    }
    if (kept_.size() == 2 && nearly_equal(kept_[0].x, kept_[1].x) &&
        nearly_equal(kept_[0].y, kept_[1].y)) {
        kept_.resize(1);
    }
    return kept_;
}

void douglas_peucker::split(std::span<const world_point> line, double squared_threshold) {
    kept_flags_.assign(line.size(), 0);
    kept_flags_.front() = 1;
    kept_flags_.back() = 1;
    parts_.clear();
    parts_.push_back({0, line.size() - 1});
    while (!parts_.empty()) {
        const part current = parts_.back();
        parts_.pop_back();
        if (current.last - current.first < 2) {
            continue;
        }
        const world_point first = line[current.first];
        const world_point last = line[current.last];
        // Below any distance, so the first interior point is taken unless it
        // is not a number; a later one only when strictly farther.
        double farthest = -1.0;
        std::size_t candidate = current.first;
        for (std::size_t i = current.first + 1; i < current.last; ++i) {
            const double distance = squared_distance_to_segment(line[i], first, last);
            if (farthest < distance) {
                farthest = distance;
                candidate = i;
            }
        }
        if (squared_threshold < farthest) {
            kept_flags_[candidate] = 1;
            // Which half is split first changes nothing kept: each half's
            // outcome depends only on its own points.
            parts_.push_back({candidate, current.last});
            parts_.push_back({current.first, candidate});
        }
    }
}

} // namespace tarvane
