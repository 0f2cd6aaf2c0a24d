#include "output/shape_builder.hpp"

#include <new>
#include <utility>

namespace tarvane {

static_assert(shape_builder::max_points > 2, "a cut needs the last two points of a full shape");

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
        make_shape();
        xs_.push_back(mid_x);
        ys_.push_back(mid_y);
        xs_.push_back(last_x);
        ys_.push_back(last_y);
    }
    xs_.push_back(x);
    ys_.push_back(y);
}

void shape_builder::finish(shape_list& shapes) {
    if (!xs_.empty()) {
        make_shape();
    }
    shapes.clear();
    std::swap(shapes, shapes_);
}

void shape_builder::make_shape() {
    // Adding the false northing is not a no-op: it turns -0 into +0, as the
    // shift into the target frame does for every Y.
    for (double& x : xs_) {
        x = x + false_easting;
    }
    for (double& y : ys_) {
        y = y + false_northing;
    }
    SHPObject* shape = SHPCreateSimpleObject(SHPT_ARC, static_cast<int>(xs_.size()), xs_.data(),
                                             ys_.data(), nullptr);
    if (shape == nullptr) {
        throw std::bad_alloc();
    }
    shape_ptr owned(shape);
    shapes_.push_back(std::move(owned));
    xs_.clear();
    ys_.clear();
}

} // namespace tarvane
