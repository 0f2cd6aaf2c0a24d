#pragma once

#include "roads/geometry/points.hpp"

#include <cstddef>
#include <span>
#include <vector>

namespace tarvane {

// Douglas-Peucker simplification of a line of world points, keeping exactly
// the points that Boost.Geometry 1.74's `simplify` keeps with its default
// strategy, but without recursion: the parts of the line still to be split
// wait on a stack in memory of their own. A line that is split one point at a
// time is as deep as it is long, and worker threads have small stacks.
//
// Each part is split at its interior point farthest from the segment between
// its ends (the first of several equally far), when that point lies farther
// than the threshold; the distances are squared, in double, and measured to
// the nearest point of the segment, ends included. A line simplified to its
// two ends becomes one point when those ends are equal to within float's
// epsilon, relative to their magnitude.
class douglas_peucker {
public:
    // The kept points of `line` (three points or more) in their order, for a
    // `threshold` that is not negative (not a number keeps the two ends).
    // Valid until the next call; the buffers keep their storage from line to
    // line.
    std::span<const world_point> simplify(std::span<const world_point> line, float threshold);

private:
    // A part of the line by the indices of its two ends, both kept.
    struct part {
        std::size_t first;
        std::size_t last;
    };

    void split(std::span<const world_point> line, double squared_threshold);

    std::vector<part> parts_;
    std::vector<unsigned char> kept_flags_; // by point of the line
    std::vector<world_point> kept_;
};

} // namespace tarvane
