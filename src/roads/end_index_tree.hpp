#pragma once

// The R-tree behind end_index, for the road builder's own queries (matching
// and the end report). Not for users of the road builder: it pulls in
// Boost.Geometry.

// Boost.Geometry 1.74 pulls in a deprecated Boost header of its own.
#define BOOST_ALLOW_DEPRECATED_HEADERS

#include "roads/end_index.hpp"
#include "roads/road_network.hpp"

#include <boost/geometry/geometries/box.hpp>
#include <boost/geometry/geometries/point.hpp>
#include <boost/geometry/index/rtree.hpp>
#include <utility>

namespace tarvane {

namespace end_index_detail {

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;

using index_point = bg::model::point<float, 2, bg::cs::cartesian>;
// Each end is a degenerate box: both corners at the end's position.
using index_box = bg::model::box<index_point>;
using index_value = std::pair<index_box, road_end*>;
using index_tree = bgi::rtree<index_value, bgi::quadratic<16, 4>>;

} // namespace end_index_detail

struct end_index::tree {
    end_index_detail::index_tree values;
};

} // namespace tarvane
