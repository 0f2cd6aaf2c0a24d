/*
 * Places each road part by choosing a yaw and one model point that must land on a given world
 * position. The cursor returned by one call feeds the next, so the calls must follow the road from
 * one end to the other. Free ends are measured through the part's finished transform rather than
 * summed from nominal lengths and angles, so each new part starts from where the last one really
 * landed.
 */
#include "part_layout.hpp"

#include "roads/geometry/placement.hpp"

#include <cmath>
#include <numbers>
#include <optional>
#include <stdexcept>

namespace tarvane::tools {

namespace {

double model_angle(const model_point& from, const model_point& to) {
    return std::atan2(static_cast<double>(to.z) - from.z, static_cast<double>(to.x) - from.x);
}

double world_angle(const world_point& from, const world_point& to) {
    return std::atan2(static_cast<double>(to.y) - from.y, static_cast<double>(to.x) - from.x);
}

} // namespace

// Reads a part on first use and keeps it; the returned reference survives later insertions because
// map nodes do not move.
const road_model& part_layout::model(const std::string& name) {
    auto found = models_.find(name);
    if (found == models_.end()) {
        std::optional<road_model> read = read_road_model(parts_ / name, name);
        if (!read) {
            throw std::runtime_error(name + " has no road memory points");
        }
        found = models_.emplace(name, std::move(*read)).first;
    }
    return found->second;
}

// A transform of yaw y turns model directions clockwise by y, so a model
// direction m lands on the world direction m - y.
std::array<float, 12> part_layout::add(const std::string& name, double yaw_radians,
                                       const model_point& anchor, world_point at) {
    std::array<float, 12> transform =
        testing::placement(0.0f, 0.0f, static_cast<float>(yaw_radians * 180.0 / std::numbers::pi));
    // With the position terms still zero, this is where rotation alone takes the anchor; the
    // difference from `at` is the translation needed.
    const world_point rotated = place(anchor, transform);
    transform[9] = at.x - rotated.x;
    transform[11] = at.y - rotated.y;
    // The id is the object count before insertion, so ids run 0, 1, 2 in placing order.
    world_.objects.push_back({transform, static_cast<std::uint32_t>(world_.objects.size()), name});
    return transform;
}

part_layout::cursor part_layout::start(const std::string& name, world_point at, double heading) {
    const road_model& part = model(name);
    const road_element& main = part.elements.front();
    // No earlier edge exists to match, so the start-to-end chord sets the yaw; on a curved part
    // `heading` is therefore the chord's direction.
    const auto t = add(name, model_angle(main.start, main.end) - heading, main.start, at);
    return {place(main.end, t),
            world_angle(place(part.le_pe.first, t), place(part.le_pe.second, t))};
}

part_layout::cursor part_layout::forward(const std::string& name, const cursor& from) {
    const road_model& part = model(name);
    // Yaw is model angle minus wanted angle: an edge at 0 meeting a cursor edge of -pi/2 gives yaw
    // pi/2, and 0 - pi/2 lands on -pi/2.
    const auto t = add(name, model_angle(part.lb_pb.first, part.lb_pb.second) - from.edge,
                       part.elements.front().start, from.at);
    return {place(part.elements.front().end, t),
            world_angle(place(part.le_pe.first, t), place(part.le_pe.second, t))};
}

// Driven backwards, a part's end pair is met right to left.
part_layout::cursor part_layout::reversed(const std::string& name, const cursor& from) {
    const road_model& part = model(name);
    const auto t = add(name, model_angle(part.le_pe.second, part.le_pe.first) - from.edge,
                       part.elements.front().end, from.at);
    // The free end is now the part's start, so its pair is swapped too, keeping the edge left to
    // right for the next part.
    return {place(part.elements.front().start, t),
            world_angle(place(part.lb_pb.second, t), place(part.lb_pb.first, t))};
}

part_layout::cursor part_layout::crossroads(const std::string& name, const cursor& from,
                                            world_point& mouth, double& mouth_heading) {
    const road_model& part = model(name);
    const auto t = add(name, model_angle(part.lb_pb.first, part.lb_pb.second) - from.edge,
                       part.elements.front().start, from.at);
    // Element 0 is the main road; `at` throws if the model has no branch.
    const road_element& branch = part.elements.at(1);
    const world_point centre = place(branch.end, t);
    const world_point opening = place(branch.start, t);
    mouth = opening;
    // Branches run from mouth to centre, so centre to opening points outwards.
    mouth_heading = world_angle(centre, opening);
    return {place(part.elements.front().end, t),
            world_angle(place(part.le_pe.first, t), place(part.le_pe.second, t))};
}

} // namespace tarvane::tools
