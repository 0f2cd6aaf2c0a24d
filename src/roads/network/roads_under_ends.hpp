#pragma once

#include "parallel/worker_pool.hpp"
#include "roads/network/road_network.hpp"
#include "roads/network/road_objects.hpp"

#include <vector>

namespace tarvane {

// What lies under each of `ends`, free ends that see no other end in their
// snap square: the piece whose centre line is nearest to the end among the
// pieces it lies on, or null where it lies on none. An end lies on a piece
// of an object that the walk along its own road (own_road.hpp) did not
// enter when it lies beside the piece's centre line, within w / 2 +
// `snap_threshold` of it measured across the line (centre_line.hpp), w
// being the piece's road width: the distance between the placed points of
// its start pair. An end beyond either end of the centre line does not lie
// on the piece: a gap in line with a road is a near miss, not a road's side.
// Distances are Euclidean, in double from the float positions, the bound
// included. Of pieces at the same distance, the one whose layer name sorts
// first in byte order (then the first created).
//
// Such ends are few: a small grid of them is asked once by every piece, on
// the pool's threads; the result is the same for every thread count.
std::vector<const road_piece*> find_roads_under(const road_network& network,
                                                const road_objects& objects,
                                                const std::vector<const road_end*>& ends,
                                                float snap_threshold, float near_miss_distance,
                                                parallel::worker_pool& pool);

} // namespace tarvane
