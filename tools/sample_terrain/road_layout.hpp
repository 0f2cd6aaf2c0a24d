#pragma once

#include "manifest.hpp"
#include "road_kit.hpp"
#include "roads/geometry/points.hpp"
#include "support/world_writer.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tarvane::sample {

// A position on the ground and a compass heading in degrees (0 north, 90 east).
struct pose {
    world_point at;
    double heading = 0.0;
};

// Where a placed piece's ends landed, computed as the job computes them.
struct placed_piece {
    world_point front;        // main element start
    world_point back;         // main element end
    world_point centre;       // chord middle: where the model's branches end
    std::vector<pose> mouths; // branch starts, heading out of the crossroad
    double heading = 0.0;     // the piece's own heading
};

// Writes the objects of the terrain and places road pieces so that the ends
// the job computes for two consecutive pieces are the same 32-bit floats.
//
// The job places a model point (x, z) with an object's transform T as
//   (x*T[0] + z*T[6] + T[9], x*T[2] + z*T[8] + T[11]),
// products first, position last, in float. The rotation part comes from the
// piece's heading; the position part is then chosen so that the anchor point
// of the piece lands exactly on its target.
class road_layout {
public:
    road_layout(testing::world_file_stream_writer& writer, const road_kit& kit, manifest& record);

    // Places `key` turned to `heading` with its model point `anchor` exactly on `target`.
    placed_piece place(const std::string& key, double heading, model_point anchor,
                       world_point target);
    // Places `key` with the start of its main element on `from`, turned to its heading.
    placed_piece place_front(const std::string& key, const pose& from);
    // Places crossroad `key` so that its mouth `mouth` receives a road that
    // arrives at `arriving` (the mouth then faces back along the road).
    placed_piece place_by_mouth(const std::string& key, std::size_t mouth, const pose& arriving);

    // Any other object, written as it is.
    void add_object(const std::array<float, 12>& transform, const std::string& model_name);

    const road_kit& kit() const noexcept { return kit_; }
    manifest& record() noexcept { return record_; }

    // The bounds of every road end placed so far.
    world_point low() const noexcept { return low_; }
    world_point high() const noexcept { return high_; }

private:
    float position_term(float products, float target, bool& exact);
    void extend(world_point p);

    testing::world_file_stream_writer& writer_;
    const road_kit& kit_;
    manifest& record_;
    std::uint32_t next_id_ = 1;
    world_point low_{1e30f, 1e30f};
    world_point high_{-1e30f, -1e30f};
};

// One road line in the making: pieces laid end to end from a start pose,
// recorded in the manifest when it is finished.
class road {
public:
    // A road whose line begins at the front of its first piece, `start.at`.
    road(road_layout& layout, std::string layer, const pose& start);
    // A road that leaves a crossroad through `mouth`: its line begins at the
    // crossroad's centre, where the branch piece ends, and the branch counts
    // as its first piece.
    road(road_layout& layout, std::string layer, const placed_piece& crossroad, std::size_t mouth);
    // A road that continues a main piece placed already (a ring that begins
    // at a crossroad): its line begins at that piece's front.
    road(road_layout& layout, std::string layer, const placed_piece& first_piece);

    // Lays `key` at the end of the road.
    placed_piece lay(const std::string& key);
    // Lays each of `keys` in turn.
    void lay(std::initializer_list<const char*> keys);
    // Lays the next piece from `to`, a step from the road's end shorter than
    // the snap distance, keeping the heading: the job still joins across it.
    void step_to(world_point to);

    const pose& end() const noexcept { return end_; }
    std::uint64_t pieces() const noexcept { return line_.pieces; }

    // Records the road: its line ends at the back of the last piece.
    void finish();
    // Ends the road in mouth `mouth` of crossroad `key`, which it places; the
    // line ends at the crossroad's centre. Returns the placed crossroad.
    placed_piece finish_into(const std::string& key, std::size_t mouth);

private:
    road_layout& layout_;
    laid_road line_;
    pose end_;
};

} // namespace tarvane::sample
