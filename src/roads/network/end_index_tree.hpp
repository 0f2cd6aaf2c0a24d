#pragma once

// The R-tree behind end_index, for the road builder's own queries (matching
// and the end report). Not for users of the road builder: it pulls in
// Boost.Geometry.

// Boost.Geometry 1.74 pulls in a deprecated Boost header of its own.
#define BOOST_ALLOW_DEPRECATED_HEADERS

#include "roads/network/end_index.hpp"
#include "roads/network/road_network.hpp"

#include <boost/geometry/geometries/box.hpp>
#include <boost/geometry/geometries/point.hpp>
#include <boost/geometry/index/rtree.hpp>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace tarvane {

namespace end_index_detail {

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;

using index_point = bg::model::point<float, 2, bg::cs::cartesian>;
// Each end is a degenerate box: both corners at the end's position.
using index_box = bg::model::box<index_point>;
using index_value = std::pair<index_box, road_end*>;
using index_tree = bgi::rtree<index_value, bgi::quadratic<16, 4>>;

inline bool is_nan(float x, float y) {
    return std::isnan(x) || std::isnan(y);
}

// The closed square of half-side `half_side` around `centre`, in the float
// arithmetic of matching. Nothing when a corner is NaN (a NaN position, a
// NaN half-side, or infinity minus infinity): such a square compares false
// everywhere, and its end is left free rather than matched against whatever
// the tree happens to return for it.
inline std::optional<index_box> square_around(world_point centre, float half_side) {
    const float x = centre.x;
    const float y = centre.y;
    const float t = half_side;
    if (is_nan(x - t, y - t) || is_nan(t + x, t + y)) {
        return std::nullopt;
    }
    return index_box(index_point(x - t, y - t), index_point(t + x, t + y));
}

// Calls `visit(end)` for every end of `piece` that is indexed: its front, and
// its back if it is two-ended (a branch piece's back lies at the centre of
// its crossroad and is never matched), unless the end lies at a NaN
// position: that has no place in the tree's ordering, can never be a
// candidate of another end, and is never queried either.
template <typename Visit>
void for_each_indexed_end(const road_piece& piece, Visit visit) {
    if (!is_nan(piece.front.position.x, piece.front.position.y)) {
        visit(piece.front);
    }
    if (piece.two_ended && !is_nan(piece.back.position.x, piece.back.position.y)) {
        visit(piece.back);
    }
}

// The ends whose X lies in a closed range, in a tree of their own. A query
// visits only the strips whose range meets its box, and finds in each
// exactly what the one tree of all ends would find there, so the ends found
// by all strips together are the same; only the order in which they are met
// differs, and no answer depends on that order.
struct index_strip {
    float min_x = -std::numeric_limits<float>::infinity();
    float max_x = std::numeric_limits<float>::infinity();
    index_tree values;
};

// Whether `strip` may hold an end inside `box`: closed intervals, as the
// tree's intersects predicate, so that no end the tree would find is
// skipped.
inline bool meets(const index_strip& strip, const index_box& box) {
    return !(strip.max_x < box.min_corner().get<0>() || strip.min_x > box.max_corner().get<0>());
}

// Calls `visit(end)` for every indexed end inside the closed `box`, strip by
// strip in the tree's order within each, until `visit` returns false.
template <typename Visit>
void for_each_end_in(const std::vector<index_strip>& strips, const index_box& box, Visit visit) {
    for (const index_strip& strip : strips) {
        if (!meets(strip, box)) {
            continue;
        }
        for (auto it = strip.values.qbegin(bgi::intersects(box)); it != strip.values.qend(); ++it) {
            if (!visit(it->second)) {
                return;
            }
        }
    }
}

} // namespace end_index_detail

// With one thread a single strip holds every end, unbounded; with several,
// one strip per thread, packed at once, and a strip of far more ends than
// the others (a pile at one X) in several parts over the same range. Strips
// hold at least one end each and follow each other by X.
struct end_index::tree_set {
    std::vector<end_index_detail::index_strip> strips;
};

} // namespace tarvane
