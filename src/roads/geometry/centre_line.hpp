#pragma once

#include "roads/geometry/arc_turns.hpp"
#include "roads/geometry/placement.hpp"
#include "roads/geometry/points.hpp"
#include "roads/geometry/portable_math.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>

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

// A line is covered by the boxes of its parts in at most this many parts.
inline constexpr std::int64_t max_line_parts = 4096;

// The number of parts of at most `part_length` (as far as max_line_parts
// allows) that a line of `length` is cut into: at least one.
inline std::int64_t line_parts(double length, double part_length) {
    const double parts = std::ceil(length / part_length);
    if (!(parts > 1.0)) {
        return 1;
    }
    return parts < static_cast<double>(max_line_parts) ? static_cast<std::int64_t>(parts)
                                                       : max_line_parts;
}

// Calls `visit(box)` for boxes that together hold the segment between `a`
// and `b` (up to the rounding of double): the boxes of its parts of equal
// length, each at most `part_length` long. A long line is not answered by
// one box that holds far more than the line's surroundings.
template <typename Visit>
void for_each_part_box(world_point a, world_point b, double part_length, Visit visit) {
    const double ax = a.x;
    const double ay = a.y;
    const double dx = static_cast<double>(b.x) - ax;
    const double dy = static_cast<double>(b.y) - ay;
    // Most lines are shorter than a part: no longer than |dx| + |dy|.
    if (std::fabs(dx) + std::fabs(dy) <= part_length) {
        visit(ground_box{std::min<double>(a.x, b.x), std::min<double>(a.y, b.y),
                         std::max<double>(a.x, b.x), std::max<double>(a.y, b.y)});
        return;
    }
    const std::int64_t parts = line_parts(std::sqrt(dx * dx + dy * dy), part_length);
    double from_x = ax;
    double from_y = ay;
    for (std::int64_t i = 1; i <= parts; ++i) {
        const double t = static_cast<double>(i) / static_cast<double>(parts);
        const double to_x = i == parts ? static_cast<double>(b.x) : ax + t * dx;
        const double to_y = i == parts ? static_cast<double>(b.y) : ay + t * dy;
        visit(ground_box{std::min(from_x, to_x), std::min(from_y, to_y), std::max(from_x, to_x),
                         std::max(from_y, to_y)});
        from_x = to_x;
        from_y = to_y;
    }
}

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

    // Calls `visit(box)` for boxes that together hold the line that
    // distance_across measures from (up to the rounding of double), each of
    // a part at most `part_length` long: a straight line's as
    // for_each_part_box above; for an arc, about the first point of each of
    // its parts of equal turn, the square whose half side is the part's
    // length or the circle's diameter, the shorter (no point of an arc lies
    // farther from its first point). An arc of one part needs no sine or
    // cosine, which most callers would spend on lines far from anything.
    template <typename Visit>
    void for_each_part_box(double part_length, Visit visit) const {
        const model_point from = reversed_ ? line_.end : line_.start;
        const world_point first = place(from, transform_);
        if (!line_.curved) {
            tarvane::for_each_part_box(
                first, place(reversed_ ? line_.start : line_.end, transform_), part_length, visit);
            return;
        }
        const world_point centre = place(line_.centre, transform_);
        const double cx = centre.x;
        const double cy = centre.y;
        const double ux = static_cast<double>(first.x) - cx;
        const double uy = static_cast<double>(first.y) - cy;
        const double r = std::sqrt(ux * ux + uy * uy);
        const double turn = static_cast<double>(reversed_ ? -line_.angle : line_.angle);
        const std::int64_t parts = line_parts(r * std::fabs(turn), part_length);
        const double step = turn / static_cast<double>(parts);
        const double reach = std::min(r * std::fabs(step), 2.0 * r);
        for (std::int64_t i = 0; i < parts; ++i) {
            double x = first.x;
            double y = first.y;
            if (i > 0) {
                const portable::sine_cosine turned =
                    portable::sin_cos(static_cast<double>(i) * step);
                x = ux * turned.cos - uy * turned.sin + cx;
                y = uy * turned.cos + ux * turned.sin + cy;
            }
            visit(ground_box{x - reach, y - reach, x + reach, y + reach});
        }
    }

    // Calls `point(world_point)` for the points that draw the line, first to
    // last: a straight line's two placed ends; an arc divided into
    // `arc_steps` equal turns of its placed first end about its placed
    // centre, whose last point stands in for the other end (which is not
    // placed). Every operation is made in the written order and precision:
    // matching and the outputs depend on the exact float results.
    template <typename Point>
    void draw(float division_angle, Point&& point) const {
        arc_turns turns;
        draw(division_angle, turns, point);
    }

    // The same, an arc's sines and cosines taken from `turns` (and kept
    // there for the arcs after it).
    template <typename Point>
    void draw(float division_angle, arc_turns& turns, Point&& point) const {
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
        const std::span<const portable::sine_cosine> kept = turns.of(angle, steps);
        for (std::int64_t i = 0; i <= steps; ++i) {
            // The tool's own sine and cosine, the same bits on every build.
            const portable::sine_cosine turn =
                kept.empty() ? portable::sin_cos(static_cast<double>(i) * step)
                             : kept[static_cast<std::size_t>(i)];
            const double c = turn.cos;
            const double s = turn.sin;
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
