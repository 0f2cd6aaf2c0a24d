#pragma once

#include "roads/geometry/points.hpp"
#include "roads/library/road_model.hpp"
#include "support/world_writer.hpp"

#include <filesystem>
#include <map>
#include <string>

namespace tarvane::tools {

// Lays real road parts end to end into a world: a road grows from a cursor
// (the free end and the direction of its left-to-right edge), each part
// placed forwards (its start on the cursor) or reversed (its end on the
// cursor), so that arcs that all turn one way still make S-bends.
class part_layout {
public:
    explicit part_layout(std::filesystem::path parts) : parts_(std::move(parts)) {}

    struct cursor {
        world_point at;
        double edge = 0.0; // world direction of the free end's left-to-right edge
    };

    // A road's first part, its main element heading along `heading` (radians,
    // counter-clockwise from east) from `at`.
    cursor start(const std::string& name, world_point at, double heading);
    cursor forward(const std::string& name, const cursor& from);
    cursor reversed(const std::string& name, const cursor& from);
    // A crossroads whose main element continues from `from`. A side road
    // leaves its first branch's mouth (`mouth`) heading `mouth_heading`.
    cursor crossroads(const std::string& name, const cursor& from, world_point& mouth,
                      double& mouth_heading);

    const testing::world_description& world() const { return world_; }

private:
    const road_model& model(const std::string& name);
    std::array<float, 12> add(const std::string& name, double yaw_radians,
                              const model_point& anchor, world_point at);

    std::filesystem::path parts_;
    std::map<std::string, road_model> models_;
    testing::world_description world_;
};

} // namespace tarvane::tools
