#pragma once

#include "config/job_settings.hpp"
#include "parallel/worker_pool.hpp"
#include "roads/network/road_network.hpp"

#include <memory>
#include <ostream>

namespace tarvane {

// The R-tree of matchable piece ends. Opaque here so that users of the road
// builder need not compile Boost.Geometry.
class end_index {
public:
    end_index();
    ~end_index();
    end_index(const end_index&) = delete;
    end_index& operator=(const end_index&) = delete;

    struct tree_set;
    tree_set& trees() { return *trees_; }
    const tree_set& trees() const { return *trees_; }

private:
    std::unique_ptr<tree_set> trees_;
};

// Prints "Building a spatial index of road pieces." and indexes every front
// and the back of every two-ended piece: in one tree with one thread, in
// strips by X packed at once on the pool's threads with several. Queries
// find the same ends either way.
void build_end_index(const road_network& network, end_index& index, parallel::worker_pool& pool,
                     std::ostream& log);

// Prints "Matching <n> road pieces." and links ends that see exactly one other
// compatible end within the snap square.
void match_ends(road_network& network, const end_index& index, const job_settings& settings,
                parallel::worker_pool& pool, std::ostream& log);

} // namespace tarvane
