#pragma once

#include "roads/geometry/placement.hpp"
#include "roads/geometry/points.hpp"

#include <array>
#include <cmath>
#include <cstdint>
#include <optional>

namespace tarvane {

// The line along which a road element runs, in its model's plane: straight
// from `start` to `end`, or an arc about `centre` that turns `start` by
// `angle` radians (counter-clockwise when positive) and ends near `end`.
struct model_centre_line {
    model_point start;
    model_point end;
    bool curved = false;
    float angle = 0.0f; // radians, signed; 0 when not curved
    model_point centre; // equals `start` when not curved
};

// Steps into which an arc of `angle` radians is divided: ceil(|angle| / step)
// in float, the step being `division_angle` degrees, at most 2^24. Without a
// positive step (a division angle of zero or less, or not a number) and for
// an arc of no angle, one step: the arc is drawn as its chord.
std::int64_t arc_steps(float angle, float division_angle);

// How far `p` lies from the segment between `a` and `b`, measured across
// it: the Euclidean distance from `p` to its foot on the segment's line,
// when the foot falls between `a` and `b` (either included); nothing when
// `p` lies beyond either end, or the segment has no length. In double from
// the float positions.
std::optional<double> distance_across(world_point p, world_point a, world_point b);

// An axis-aligned box in the world's ground plane, in double.
struct ground_box {
    double min_x = 0.0;
    double min_y = 0.0;
    double max_x = 0.0;
    double max_y = 0.0;
};

// An element's centre line placed in the world by an object's transform, in
// the direction in which a road passes through it.
class centre_line {
public:
    // From the element's end to its start when `reversed`.
    centre_line(const model_centre_line& line, const std::array<float, 12>& transform,
                bool reversed)
        : line_(line), transform_(transform), reversed_(reversed) {}

    bool curved() const { return line_.curved; }

    // How far `p` lies from the line, measured across it, in double from the
    // float positions: from the segment between a straight line's placed
    // ends as distance_across above; from the arc that `draw` traces (about
    // the placed centre, from the placed first end through the line's
    // angle), when the direction of `p` from the centre lies within the
    // arc's turn, its ends included: the difference of its distance from
    // the centre and the radius. Nothing when `p` lies beyond either end.
    std::optional<double> distance_across(world_point p) const;

    // A box that holds the line that distance_across measures from (up to
    // the rounding of double): a straight line's placed ends; for an arc,
    // the square about its placed first end whose half side is the arc's
    // length or the circle's diameter, the shorter of them.
    ground_box bounds() const;

    // Calls `point(world_point)` for the points that draw the line, first to
    // last: a straight line's two placed ends; an arc divided into
    // `arc_steps` equal turns of its placed first end about its placed
    // centre, whose last point stands in for the other end (which is not
    // placed). Every operation is made in the written order and precision:
    // matching and the outputs depend on the exact float results.
    template <typename Point>
    void draw(float division_angle, Point&& point) const {
        const model_point from = reversed_ ? line_.end : line_.start;
        if (!line_.curved) {
            point(place(from, transform_));
            point(place(reversed_ ? line_.start : line_.end, transform_));
            return;
        }
        const float angle = reversed_ ? -line_.angle : line_.angle;
        const world_point start = place(from, transform_);
        const std::int64_t steps = arc_steps(angle, division_angle);
        const world_point placed_centre = place(line_.centre, transform_);
        const double cx = placed_centre.x;
        const double cy = placed_centre.y;
        const double dx = static_cast<double>(start.x) - cx;
        const double dy = static_cast<double>(start.y) - cy;
        const double step = static_cast<double>(angle) / static_cast<double>(steps);
        for (std::int64_t i = 0; i <= steps; ++i) {
            const double phi = static_cast<double>(i) * step;
            const double c = std::cos(phi);
            const double s = std::sin(phi);
            // Counter-clockwise in the east-north plane, evaluated left to right.
            const double x = dx * c + cx - dy * s;
            const double y = dy * c + cy + dx * s;
            point(world_point{static_cast<float>(x), static_cast<float>(y)});
        }
    }

private:
    const model_centre_line& line_;
    const std::array<float, 12>& transform_;
    bool reversed_;
};

} // namespace tarvane
