#include "roads/tracing/line_simplifier.hpp"

#include <boost/geometry/algorithms/simplify.hpp>
#include <boost/geometry/geometries/register/linestring.hpp>
#include <boost/geometry/geometries/register/point.hpp>
#include <boost/geometry/geometries/segment.hpp>
#include <boost/geometry/strategies/cartesian/distance_projected_point.hpp>
#include <boost/geometry/strategies/cartesian/distance_pythagoras.hpp>
#include <boost/geometry/strategies/default_distance_result.hpp>
#include <type_traits>

// Boost.Geometry sees a world point as a 2-D Cartesian float point and a vector
// of them as a linestring. Its default simplify strategy for float points
// works in double: squared point-to-segment distances (clamped to the
// segment's ends) against the squared threshold.
BOOST_GEOMETRY_REGISTER_POINT_2D(tarvane::world_point, float, boost::geometry::cs::cartesian, x, y)
BOOST_GEOMETRY_REGISTER_LINESTRING(std::vector<tarvane::world_point>)

static_assert(std::is_same_v<boost::geometry::default_distance_result<
                                 tarvane::world_point,
                                 boost::geometry::model::segment<tarvane::world_point>>::type,
                             double>,
              "the default strategy measures float points in double");

namespace tarvane {

void line_simplifier::reset() {
    buffer_.clear();
    sink_.reset();
}

void line_simplifier::flush() {
    // Lines of one or two points pass unchanged: the algorithm would otherwise
    // fold two equal points into one.
    const bool simplify = buffer_.size() >= 3 && !(threshold_ < 0.0f);
    if (simplify) {
        boost::geometry::simplify(buffer_, simplified_, threshold_);
    }
    for (const world_point& point : simplify ? simplified_ : buffer_) {
        sink_.add_point(point.x, point.y);
    }
    buffer_.clear();
    simplified_.clear();
}

} // namespace tarvane
