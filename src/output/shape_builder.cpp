#include "output/shape_builder.hpp"

namespace tarvane {

static_assert(shape_builder::max_points > 2, "a cut needs the last two points of a full shape");

void shape_list::clear() noexcept {
    xs_.clear();
    ys_.clear();
    ends_.clear();
}

void shape_list::push_back(std::span<const double> xs, std::span<const double> ys) {
    xs_.insert(xs_.end(), xs.begin(), xs.end());
    ys_.insert(ys_.end(), ys.begin(), ys.end());
    ends_.push_back(xs_.size());
}

void shape_list::append(const shape_list& other) {
    const std::size_t offset = xs_.size();
    xs_.insert(xs_.end(), other.xs_.begin(), other.xs_.end());
    ys_.insert(ys_.end(), other.ys_.begin(), other.ys_.end());
    for (const std::size_t end : other.ends_) {
        ends_.push_back(offset + end);
    }
}

void shape_builder::reset() {
    xs_.clear();
    ys_.clear();
    shapes_.clear();
}

void shape_builder::add_point(float x, float y) {
    if (xs_.size() == max_points) {
        // The last point L is replaced by the midpoint M of the last two; the
        // next shape starts at M and goes on through L.
        const double last_x = xs_.back();
        const double last_y = ys_.back();
        const double mid_x = (last_x + xs_[xs_.size() - 2]) * 0.5;
        const double mid_y = (last_y + ys_[ys_.size() - 2]) * 0.5;
        xs_.back() = mid_x;
        ys_.back() = mid_y;
        make_shape(shapes_);
        xs_.push_back(mid_x);
        ys_.push_back(mid_y);
        xs_.push_back(last_x);
        ys_.push_back(last_y);
    }
    xs_.push_back(x);
    ys_.push_back(y);
}

void shape_builder::finish(shape_list& shapes) {
    // The last shape goes straight to `shapes`, the only one of most lines.
    shapes.append(shapes_);
    shapes_.clear();
    if (!xs_.empty()) {
        make_shape(shapes);
    }
}

void shape_builder::make_shape(shape_list& shapes) {
    // Adding the false northing is not a no-op: it turns -0 into +0, as the
    // shift into the target frame does for every Y.
    for (double& x : xs_) {
        x = x + false_easting;
    }
    for (double& y : ys_) {
        y = y + false_northing;
    }
    shapes.push_back(xs_, ys_);
    xs_.clear();
    ys_.clear();
}

} // namespace tarvane
