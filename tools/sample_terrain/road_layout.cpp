/*
 * Places road pieces end to end as world objects and records the lines they form. A road keeps the
 * pose of its open end; each piece is placed with its start on that pose, and the pose then moves
 * to the piece's far end. The layout picks each transform so that joints meet exactly in float
 * where possible. A road enters the manifest only through finish or finish_into, called once after
 * its last piece.
 */
#include "road_layout.hpp"

#include <cmath>
#include <limits>
#include <stdexcept>

namespace tarvane::sample {
namespace {

// The position term is added last, just as position_term adds it to the products. Regrouping the
// sum could change its last bit and undo the exact joints.
world_point place_point(model_point p, const std::array<float, 12>& t) {
    return {p.x * t[0] + p.z * t[6] + t[9], p.x * t[2] + p.z * t[8] + t[11]};
}

// fmod keeps the sign of its argument, so -90 becomes 270 through the correction, and 450 becomes
// 90.
double normal_heading(double degrees) {
    double h = std::fmod(degrees, 360.0);
    return h < 0.0 ? h + 360.0 : h;
}

} // namespace

road_layout::road_layout(testing::world_file_stream_writer& writer, const road_kit& kit,
                         manifest& record)
    : writer_(writer), kit_(kit), record_(record) {}

// The position term p with products + p == target in float, if there is one.
// The sum grows monotonically with p, so stepping p one float at a time
// towards the target finds it; near a power of two the sum may step over the
// target, and the closest term is then returned with `exact` false.
float road_layout::position_term(float products, float target, bool& exact) {
    float term = target - products;
    float best = term;
    float best_error = std::numeric_limits<float>::infinity();
    // A miss looks like this: with products -1 and target 1024 - 1/16384, floats near 1025 are
    // 1/8192 apart, so the sum is either 1024 or 1024 - 1/8192. The term then swings between two
    // neighbours until the step limit ends the loop.
    for (int step = 0; step < 64; ++step) {
        const float sum = products + term;
        if (sum == target) {
            return term;
        }
        const float error = std::fabs(sum - target);
        if (error < best_error) {
            best_error = error;
            best = term;
        }
        term = std::nextafter(term, sum < target ? std::numeric_limits<float>::infinity()
                                                 : -std::numeric_limits<float>::infinity());
    }
    exact = false;
    return best;
}

placed_piece road_layout::place(const std::string& key, double heading, model_point anchor,
                                world_point target) {
    const kit_model& model = kit_[key];
    heading = normal_heading(heading);
    // When no position term hits the target exactly (a target just below a
    // power of two, reached from above), a heading slightly off (by at most
    // half a degree) changes the products, and with them the reachable sums.
    std::array<float, 12> t{};
    bool exact = false;
    // The first attempt uses the exact heading; the offset then grows with the square, from 0.0005
    // to about 0.48 degrees. `exact` is set again each time because position_term only ever clears
    // it, and a miss on either axis calls for another attempt.
    for (int attempt = 0; attempt < 32 && !exact; ++attempt) {
        const double tried = normal_heading(heading + 5e-4 * attempt * attempt);
        t = testing::placement(0.0f, 0.0f, static_cast<float>(tried));
        exact = true;
        t[9] = position_term(anchor.x * t[0] + anchor.z * t[6], target.x, exact);
        t[11] = position_term(anchor.x * t[2] + anchor.z * t[8], target.y, exact);
    }
    if (!exact) {
        ++record_.inexact_joints;
    }
    add_object(t, model.name);

    placed_piece placed;
    // The requested heading is kept, not the one tried, so small offsets do not add up along a
    // road.
    placed.heading = heading;
    placed.front = place_point(model.ends.start, t);
    placed.back = place_point(model.ends.end, t);
    placed.centre = place_point(model.ends.chord_middle, t);
    for (std::size_t i = 0; i < model.ends.mouths.size(); ++i) {
        placed.mouths.push_back({place_point(model.ends.mouths[i], t),
                                 normal_heading(heading + model.mouth_turns.at(i))});
    }
    if (model.road) {
        extend(placed.front);
        extend(placed.back);
    }
    return placed;
}

placed_piece road_layout::place_front(const std::string& key, const pose& from) {
    return place(key, from.heading, kit_[key].ends.start, from.at);
}

placed_piece road_layout::place_by_mouth(const std::string& key, std::size_t mouth,
                                         const pose& arriving) {
    const kit_model& model = kit_[key];
    // A mouth's heading points outward, against the arriving road. Arriving at 90 on a mouth with
    // turn 90 gives the piece heading 180, and its mouth then faces 270.
    const double heading = arriving.heading + 180.0 - model.mouth_turns.at(mouth);
    return place(key, heading, model.ends.mouths.at(mouth), arriving.at);
}

void road_layout::add_object(const std::array<float, 12>& transform,
                             const std::string& model_name) {
    writer_.add(transform, next_id_++, model_name);
    ++record_.objects;
}

void road_layout::extend(world_point p) {
    low_ = {std::min(low_.x, p.x), std::min(low_.y, p.y)};
    high_ = {std::max(high_.x, p.x), std::max(high_.y, p.y)};
}

road::road(road_layout& layout, std::string layer, const pose& start)
    : layout_(layout), end_(start) {
    line_.layer = std::move(layer);
    line_.first = start.at;
}

// Starts a road at a crossroad's mouth. Its line begins at the crossroad's centre, where the
// branch ends, so the crossroad counts as this road's first piece.
road::road(road_layout& layout, std::string layer, const placed_piece& crossroad, std::size_t mouth)
    : layout_(layout), end_(crossroad.mouths.at(mouth)) {
    line_.layer = std::move(layer);
    line_.first = crossroad.centre;
    line_.pieces = 1;
}

// No turn is added to the heading, so the first piece has to be a straight one.
road::road(road_layout& layout, std::string layer, const placed_piece& first_piece)
    : layout_(layout), end_{first_piece.back, first_piece.heading} {
    line_.layer = std::move(layer);
    line_.first = first_piece.front;
    line_.pieces = 1;
}

placed_piece road::lay(const std::string& key) {
    const placed_piece placed = layout_.place_front(key, end_);
    // Taking the position from the placed piece, rounding included, gives the next piece the very
    // point it must hit.
    end_ = {placed.back, placed.heading + layout_.kit()[key].turn};
    ++line_.pieces;
    return placed;
}

void road::lay(std::initializer_list<const char*> keys) {
    for (const char* key : keys) {
        lay(key);
    }
}

// Moves the open end without laying a piece; the heading stays, and the next piece starts at `to`.
void road::step_to(world_point to) {
    end_.at = to;
}

void road::finish() {
    line_.last = end_.at;
    layout_.record().roads.push_back(line_);
    layout_.record().road_pieces += line_.pieces;
}

// The crossroad counts as a piece here and again in each road started from its other mouths. It is
// returned so that the caller can start those roads.
placed_piece road::finish_into(const std::string& key, std::size_t mouth) {
    const placed_piece crossroad = layout_.place_by_mouth(key, mouth, end_);
    line_.last = crossroad.centre;
    ++line_.pieces;
    layout_.record().roads.push_back(line_);
    layout_.record().road_pieces += line_.pieces;
    return crossroad;
}

} // namespace tarvane::sample
