#include "roads/tracing/line_tracer.hpp"

#include "roads/geometry/placement.hpp"

#include <cmath>
#include <cstdint>

namespace tarvane {

namespace {

// More steps than this cannot be told apart on a float grid anyway; the cap
// keeps the count representable for absurdly small division angles.
constexpr float max_arc_steps = 16777216.0f; // 2^24

// Steps into which an arc of `angle` radians is divided: ceil(|angle| / step)
// in float, the step being `division_angle` degrees. Without a positive step
// (a division angle of zero or less, or not a number) and for an arc of no
// angle, the arc is traced as its chord.
std::int64_t arc_steps(float angle, float division_angle) {
    const float step = division_angle * 3.1415927f / 180.0f;
    if (!(step > 0.0f)) {
        return 1;
    }
    const float count = std::ceil(std::fabs(angle) / step);
    if (!(count >= 1.0f)) {
        return 1;
    }
    return static_cast<std::int64_t>(count < max_arc_steps ? count : max_arc_steps);
}

} // namespace

void line_tracer::begin_line() {
    has_last_point_ = false;
    simplifier_.reset();
}

void line_tracer::trace_piece(const road_piece& piece, float division_angle, bool reversed) {
    const road_element& element = *piece.element;
    const model_point from = reversed ? element.end : element.start;
    const model_point to = reversed ? element.start : element.end;
    const float angle = reversed ? -element.angle : element.angle;
    if (!element.curved) {
        emit(place(from, piece.transform));
        emit(place(to, piece.transform));
        return;
    }
    // The arc's last point is its first turned by the angle about the centre;
    // the element's other end is not placed.
    trace_arc(piece, place(from, piece.transform), angle, division_angle);
}

void line_tracer::trace_arc(const road_piece& piece, world_point start, float angle,
                            float division_angle) {
    const std::int64_t steps = arc_steps(angle, division_angle);
    const world_point placed_centre = place(piece.element->centre, piece.transform);
    const double cx = placed_centre.x;
    const double cy = placed_centre.y;
    const double dx = static_cast<double>(start.x) - cx;
    const double dy = static_cast<double>(start.y) - cy;
    const double step = static_cast<double>(angle) / static_cast<double>(steps);
    for (std::int64_t i = 0; i <= steps; ++i) {
        const double phi = static_cast<double>(i) * step;
        const double c = std::cos(phi);
        const double s = std::sin(phi);
        // Counter-clockwise in the east-north plane, evaluated left to right.
        const double x = dx * c + cx - dy * s;
        const double y = dy * c + cy + dx * s;
        emit({static_cast<float>(x), static_cast<float>(y)});
    }
}

void line_tracer::end_line() {
    simplifier_.flush();
}

void line_tracer::emit(world_point point) {
    if (has_last_point_ && std::fabs(last_point_.x - point.x) < coincident_threshold_ &&
        std::fabs(last_point_.y - point.y) < coincident_threshold_) {
        return;
    }
    simplifier_.add(point);
    last_point_ = point;
    has_last_point_ = true;
}

} // namespace tarvane
