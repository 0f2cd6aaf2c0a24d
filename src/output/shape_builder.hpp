#pragma once

#include "roads/tracing/point_sink.hpp"

#include <cstddef>
#include <span>
#include <vector>

namespace tarvane {

// Polyline shapes in the shapefile's frame, their vertices end to end in two
// arrays. Cleared lists keep their storage, so that a list filled again and
// again (one per batch of lines) allocates nothing once it has grown: one
// shapelib object per shape, allocated where it is traced and freed after it
// is written, cost seven allocations and as many frees, most of them across
// threads, more than tracing the shape of a one-piece road.
class shape_list {
public:
    std::size_t size() const noexcept { return ends_.size(); }
    bool empty() const noexcept { return ends_.empty(); }
    void clear() noexcept;

    // The vertices of shape `index`, east and north.
    std::span<const double> xs(std::size_t index) const noexcept {
        return {xs_.data() + begin(index), xs_.data() + ends_[index]};
    }
    std::span<const double> ys(std::size_t index) const noexcept {
        return {ys_.data() + begin(index), ys_.data() + ends_[index]};
    }

    // Appends one shape of `xs.size()` vertices.
    void push_back(std::span<const double> xs, std::span<const double> ys);
    // Appends every shape of `other`.
    void append(const shape_list& other);

private:
    std::size_t begin(std::size_t index) const noexcept {
        return index == 0 ? 0 : ends_[index - 1];
    }

    std::vector<double> xs_;
    std::vector<double> ys_;
    // One past the last vertex of each shape.
    std::vector<std::size_t> ends_;
};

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
    // Makes a shape of the buffered points, if any, and appends every
    // finished shape of the line to `shapes`. The builder is empty afterwards.
    void finish(shape_list& shapes);

private:
    // Appends the buffered points, shifted into the frame, as one shape.
    void make_shape(shape_list& shapes);

    // The line's shapes until it is finished.
    shape_list shapes_;
    // Unshifted coordinates of the buffered points; both keep their storage
    // from shape to shape and line to line.
    std::vector<double> xs_;
    std::vector<double> ys_;
};

} // namespace tarvane
