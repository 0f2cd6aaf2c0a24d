#pragma once

// The nearest-end search of the end report, over the strips of the end
// index. Not for users of the road builder: it pulls in Boost.Geometry.

#include "roads/network/end_index_tree.hpp"

#include <algorithm>
#include <boost/geometry/algorithms/comparable_distance.hpp>
#include <boost/geometry/strategies/cartesian/distance_pythagoras.hpp>
#include <boost/geometry/strategies/cartesian/distance_pythagoras_point_box.hpp>
#include <cmath>
#include <cstddef>
#include <iterator>
#include <vector>

namespace tarvane::end_index_detail {

// The straight-line distance the end report writes, in double from the
// float positions.
inline double end_distance(world_point a, world_point b) {
    const double dx = static_cast<double>(b.x) - static_cast<double>(a.x);
    const double dy = static_cast<double>(b.y) - static_cast<double>(a.y);
    return std::sqrt(dx * dx + dy * dy);
}

inline bool inside(world_point p, const index_box& box) {
    // Closed intervals, as the tree's intersection test of a point's box.
    return box.min_corner().get<0>() <= p.x && p.x <= box.max_corner().get<0>() &&
           box.min_corner().get<1>() <= p.y && p.y <= box.max_corner().get<1>();
}

struct nearest_found {
    const road_end* end = nullptr; // null when no end qualifies
    double distance = 0.0;
};

// The nearest indexed end to `at` inside the closed `box` and at most
// `reach` away that `skip` does not leave out, as a walk of every end in the
// box that keeps the nearest would find it: of ends at one distance, the one
// whose layer name sorts first when `first_layer_of_ties` (when the end is
// reported, not only its distance), else any of them.
//
// The cost does not grow with the box: each strip's tree is asked for its
// few nearest ends in the box that `skip` leaves in (its nearest-neighbour
// query, whose squared distance of a point to an end is the same double sum
// whose root is the distance here, so that its order is that of the
// distances here), more of them only while every end it gave lies at the
// nearest distance, where a tie with one more could hide. A strip whose X
// range lies farther off than the nearest end found is not asked at all.
template <typename Skip>
nearest_found nearest_end_within(const std::vector<index_strip>& strips, world_point at,
                                 const index_box& box, double reach, bool first_layer_of_ties,
                                 Skip skip) {
    const double x = at.x;
    const auto gap_to = [x](const index_strip& strip) {
        return std::max(
            {0.0, static_cast<double>(strip.min_x) - x, x - static_cast<double>(strip.max_x)});
    };
    // Nearest strips first, so that the nearest end found early spares the
    // others.
    std::vector<const index_strip*> order;
    order.reserve(strips.size());
    for (const index_strip& strip : strips) {
        if (meets(strip, box)) {
            order.push_back(&strip);
        }
    }
    std::stable_sort(order.begin(), order.end(), [&](const index_strip* a, const index_strip* b) {
        return gap_to(*a) < gap_to(*b);
    });

    nearest_found best;
    const index_point point(at.x, at.y);
    const auto wanted = [&](const index_value& value) { return !skip(*value.second); };
    std::vector<index_value> found;
    for (const index_strip* strip : order) {
        // Every end of the strip is at least this far in X alone.
        if (gap_to(*strip) > (best.end != nullptr ? best.distance : reach)) {
            continue;
        }
        for (unsigned count = first_layer_of_ties ? 4 : 1;; count *= 2) {
            found.clear();
            strip->values.query(bgi::nearest(point, count) && bgi::intersects(box) &&
                                    bgi::satisfies(wanted),
                                std::back_inserter(found));
            double nearest = 0.0;
            double farthest = 0.0;
            for (std::size_t i = 0; i < found.size(); ++i) {
                const double d = end_distance(at, found[i].second->position);
                nearest = i == 0 ? d : std::min(nearest, d);
                farthest = std::max(farthest, d);
            }
            if (found.empty() || nearest > reach) {
                break;
            }
            for (const index_value& value : found) {
                const road_end* other = value.second;
                const double d = end_distance(at, other->position);
                if (d != nearest) {
                    continue;
                }
                if (best.end == nullptr || d < best.distance) {
                    best = {other, d};
                } else if (d == best.distance && first_layer_of_ties &&
                           other->piece->rule->name < best.end->piece->rule->name) {
                    best.end = other;
                }
            }
            // Ends the query left out lie no nearer than the farthest it
            // gave: all at the nearest distance are in hand unless that one
            // lies there too.
            if (!first_layer_of_ties || farthest > nearest || found.size() < count) {
                break;
            }
        }
    }
    return best;
}

} // namespace tarvane::end_index_detail
