#pragma once

#include "config/job_settings.hpp"
#include "parallel/worker_pool.hpp"
#include "roads/network/end_index.hpp"
#include "roads/network/road_network.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace tarvane {

// Why matching left an end free, judged from the same snap square; the kinds
// are decided in this order.
enum class unjoined_kind {
    junction,    // three or more ends in the square: none of them is joined
    layer_clash, // one other end, free too: the two pieces are in different layers
    taken,       // one other end, already joined to a third one
    on_road,     // no other end in the square, but the end lies on another road
    near_miss,   // no other end in the square, but one within the near-miss distance
    dead_end,    // no other end within the near-miss distance
};
inline constexpr std::size_t unjoined_kind_count = 6;

// The name the report writes: "junction", "layer_clash", "taken", "on_road",
// "near_miss" or "dead_end".
std::string_view kind_name(unjoined_kind kind);

// Other ends in a snap square are counted up to this many, so that objects
// stacked by the thousand cost no more than that per end.
inline constexpr std::uint32_t max_counted_ends = 1000;

// One free end and what was found around it.
struct unjoined_end {
    const road_end* end = nullptr;
    unjoined_kind kind = unjoined_kind::dead_end;
    std::uint32_t ends_in_square = 0; // other indexed ends in the snap square, capped
    // The other end in the square for a layer clash or a taken end, the
    // nearest other end for a near miss; null otherwise.
    const road_end* other = nullptr;
    // For an end on a road: the piece whose centre line is nearest to it.
    const road_piece* road = nullptr;
    // The Euclidean distance to the nearest other indexed end that the walk
    // along the end's own road did not leave out (own_road.hpp), when that
    // one lies within the near-miss distance.
    std::optional<double> nearest_distance;
};

// The layer name that the report writes for the other end or the road an
// end lies on: empty for a glue piece, and where there is neither.
const std::string& other_layer(const unjoined_end& unjoined);

// The ends that matching left free, in creation order of their pieces, front
// before back: every indexed end (every front and the back of every two-ended
// piece, none at a NaN position) whose link is null.
std::vector<const road_end*> free_ends(const road_network& network);

// Every free end, classified on the pool's threads, in the order of free_ends.
std::vector<unjoined_end> find_unjoined_ends(const road_network& network, const end_index& index,
                                             const job_settings& settings,
                                             parallel::worker_pool& pool);

// How many ends of each kind, indexed by the kind.
std::array<std::size_t, unjoined_kind_count> count_kinds(const std::vector<unjoined_end>& unjoined);

// Prints "Unjoined road ends: J at junctions, C at layer clashes, T taken, S
// on a road's side, N near misses, D dead ends." on one line.
void report_unjoined_ends(const std::vector<unjoined_end>& unjoined, std::ostream& log);

} // namespace tarvane
