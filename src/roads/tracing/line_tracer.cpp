/*
 * Feeds one chain's centre-line points to the simplifier: call begin_line, then trace_piece for
 * each piece in chain order, then end_line.
 */
#include "roads/tracing/line_tracer.hpp"

#include "roads/geometry/centre_line.hpp"

#include <cmath>

namespace tarvane {

void line_tracer::begin_line() {
    has_last_point_ = false;
    simplifier_.reset();
}

void line_tracer::trace_piece(const road_piece& piece, float division_angle, bool reversed) {
    const centre_line line(*piece.element, piece.transform, reversed);
    line.draw(division_angle, turns_, [this](world_point point) { emit(point); });
}

void line_tracer::end_line() {
    simplifier_.flush();
}

void line_tracer::emit(world_point point) {
    // Distance counts from the last point kept, so a run of tiny steps still yields a point once
    // it drifts far enough.
    if (has_last_point_ && std::fabs(last_point_.x - point.x) < coincident_threshold_ &&
        std::fabs(last_point_.y - point.y) < coincident_threshold_) {
        return;
    }
    simplifier_.add(point);
    last_point_ = point;
    has_last_point_ = true;
}

} // namespace tarvane
