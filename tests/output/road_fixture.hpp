#pragma once

#include "config/job_settings.hpp"
#include "config/tag_rule.hpp"
#include "output/road_shapefile.hpp"
#include "parallel/worker_pool.hpp"
#include "roads/library/model_library.hpp"
#include "roads/network/road_network.hpp"
#include "support/road_shapefile_reader.hpp"
#include "support/temp_dir.hpp"

#include <deque>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace tarvane::testing {

// A road network built chain by chain from straight pieces, without world or
// model files, and a destination to write it to.
struct road_fixture {
    temp_dir dir;
    road_network network;
    model_library library{{}};
    tag_rule untagged{tag_kind::layer, "untagged", {}};
    tag_rule glue{tag_kind::glue, "", {}};
    job_settings settings; // the default thresholds
    parallel::worker_pool one_thread{1};

    // A layer rule that classified a placed object: its name is a used layer.
    const tag_rule& layer(const std::string& name);
    // A chain of straight pieces through `points` (two or more), linked end
    // to end, every piece with `rule`.
    void chain(const std::vector<world_point>& points, const tag_rule& rule);
    // The same with one rule per piece.
    void chain(const std::vector<world_point>& points, const std::vector<const tag_rule*>& rules);

    std::filesystem::path output_base() const { return dir / "terrain"; }
    layer_ids write() { return write(one_thread); }
    layer_ids write(parallel::worker_pool& pool) const {
        return write_road_shapefile(output_base(), network, untagged, settings, pool);
    }
    // The names in the destination, sorted.
    std::vector<std::string> listing() const;

private:
    std::deque<tag_rule> rules_;
    std::deque<road_element> elements_;
};

// A zigzag of `count` points 10 apart east and 50 apart north, which
// neither the coincident-point filter nor the simplifier thins out.
std::vector<world_point> zigzag(int count, world_point origin = {0, 0});

} // namespace tarvane::testing
