#pragma once

#include "output/shapelib_handles.hpp"
#include "roads/point_sink.hpp"

#include <cstddef>
#include <memory>
#include <shapefil.h>
#include <vector>

namespace tarvane {

using shape_list = std::vector<shape_ptr>;

// Turns the traced points of one road line into polyline shapes of at most
// `max_points` vertices in the shapefile's frame. A longer line is cut at the
// midpoint of its last two buffered points, which ends one shape and begins the
// next, so the road stays continuous and no traced point is lost.
class shape_builder final : public point_sink {
public:
    static constexpr std::size_t max_points = 512;
    // The shapefile's frame: a false easting of 200000 and a false northing of 0.
    static constexpr double false_easting = 200000.0;
    static constexpr double false_northing = 0.0;

    shape_builder() = default;
    shape_builder(const shape_builder&) = delete;
    shape_builder& operator=(const shape_builder&) = delete;

    // Drops the buffered points and the shapes not yet handed out.
    void reset() override;
    void add_point(float x, float y) override;
    // Makes a shape of the buffered points, if any, and hands every finished
    // shape of the line over to `shapes` (whose previous content is released).
    // The builder is empty afterwards.
    void finish(shape_list& shapes);

private:
    void make_shape();

    shape_list shapes_;
    // Unshifted coordinates of the buffered points; both keep their storage
    // from shape to shape and line to line.
    std::vector<double> xs_;
    std::vector<double> ys_;
};

} // namespace tarvane
