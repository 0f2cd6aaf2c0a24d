#include "roads/tracing/line_simplifier.hpp"

#include <span>

namespace tarvane {

void line_simplifier::reset() {
    buffer_.clear();
    sink_.reset();
}

void line_simplifier::flush() {
    // Lines of one or two points pass unchanged: the algorithm would otherwise
    // fold two equal points into one.
    const bool simplify = buffer_.size() >= 3 && !(threshold_ < 0.0f);
    const std::span<const world_point> kept =
        simplify ? douglas_peucker_.simplify(buffer_, threshold_) : buffer_;
    for (const world_point& point : kept) {
        sink_.add_point(point.x, point.y);
    }
    buffer_.clear();
}

} // namespace tarvane
