#include "roads/network/own_road.hpp"

#include <algorithm>
#include <cmath>

namespace tarvane {

namespace {

double length_of(const road_piece& piece) {
    const double dx = static_cast<double>(piece.back.position.x) - piece.front.position.x;
    const double dy = static_cast<double>(piece.back.position.y) - piece.front.position.y;
    return std::sqrt(dx * dx + dy * dy);
}

} // namespace

void own_road::walk_from(const road_end& end, float near_miss_distance) {
    entered_.clear();
    const auto reach = static_cast<double>(near_miss_distance);
    double walked = 0.0;
    const road_end* entry = &end;
    for (;;) {
        const road_piece& piece = *entry->piece;
        // A road that comes back into an object entered before (a
        // crossroad's branch joined further along the road) adds nothing.
        if (!holds(piece)) {
            entered_.push_back(&objects_.first_of(piece));
        }
        walked += length_of(piece);
        if (walked > reach) {
            return;
        }
        // A branch's back, at its crossroad's centre, is never indexed.
        const bool front_entry = entry == &piece.front;
        const road_end& exit = front_entry ? piece.back : piece.front;
        if ((front_entry && !piece.two_ended) || exit.link == nullptr) {
            return;
        }
        entry = exit.link;
    }
}

bool own_road::holds(const road_piece& piece) const {
    return std::find(entered_.begin(), entered_.end(), &objects_.first_of(piece)) != entered_.end();
}

} // namespace tarvane
