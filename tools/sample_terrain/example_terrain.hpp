#pragma once

#include "manifest.hpp"
#include "road_layout.hpp"

#include <cstdint>
#include <filesystem>
#include <random>

namespace tarvane::sample {

struct terrain_options {
    std::uint64_t pieces = 0;      // road pieces in all; the hand-laid network always comes first
    std::uint64_t clutter = 400;   // trees, buildings and walls
    std::uint32_t grid = 64;       // grid sizes of the world header (W1 = H1 = W2 = H2)
    std::uint32_t seed = 1;        // filler roads and clutter
    std::uint64_t stacked = 0;     // extra road pieces all placed at one point
    std::uint64_t road_length = 0; // pieces after which a filler road ends; 0: no such limit
};

// The hand-laid network: an asphalt main road with curves, an aliased piece,
// a patch decal and a marking on it, ending in a short end piece, a T and an
// X crossroad (glue) with dirt side roads, a glue joint, three dirt roads
// meeting without a crossroad, a dirt track that turns into an asphalt road
// (not joined: other layer), a ring road entered through a T crossroad, a
// bridge that no rule tags, and one object of a model that does not exist;
// and, south of it all, a lane broken by a 2 m gap with a track laid onto
// it without a crossroad, and a track whose end is taken by another one.
// Together they leave road ends of every kind of the end report.
void lay_example_network(road_layout& layout);

// Serpentine roads in square tiles of one kilometre beside the hand-laid
// network, asphalt and dirt by turns, split by short gaps, with curves,
// chicanes and T and X crossroads whose short side roads end free, until the
// layout holds `pieces` road pieces. With a `road_length`, a road that holds
// that many pieces ends at a gap too (a U-turn or chicane under way is
// finished first), so that the pieces come in many short roads.
void lay_filler_roads(road_layout& layout, std::uint64_t pieces, std::uint64_t road_length,
                      std::mt19937& random);

// `count` straight asphalt pieces placed one upon the other, away from every
// other road, as a broken import leaves them: each is a road of its own, since
// no end of them sees exactly one other end.
void stack_pieces(road_layout& layout, std::uint64_t count);

// Objects outside every road prefix, scattered over the terrain.
void scatter_clutter(road_layout& layout, std::uint64_t count, std::mt19937& random);

} // namespace tarvane::sample
