#pragma once

#include "config/job_settings.hpp"
#include "output/staged_outputs.hpp"
#include "parallel/worker_pool.hpp"
#include "roads/network/road_network.hpp"

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tarvane {

// Layer name to the number that the shapefile's "ID" field and the template's
// class names carry. A name looked up that is not in it reads 0.
using layer_ids = std::map<std::string, std::int32_t>;

// Every file of the road shapefile named `output_name`: its .shp, .shx and
// .dbf, and the .cpg that a table may have beside it.
std::vector<std::string> road_shapefile_files(const std::string& output_name);

// The road shapefile's files named `output_name`, staged in `outputs` under
// temporary names and created on an idle worker of `pool` (here when none is
// idle) while the job goes on, for write_road_shapefile to write. A failure
// to create them is met there, where the first shapes would be written.
class started_road_shapefile {
public:
    started_road_shapefile(const std::string& output_name, parallel::worker_pool& pool,
                           staged_outputs& outputs);
    // Waits for the creation, should it still run.
    ~started_road_shapefile();
    started_road_shapefile(const started_road_shapefile&) = delete;
    started_road_shapefile& operator=(const started_road_shapefile&) = delete;

private:
    friend layer_ids write_road_shapefile(started_road_shapefile& files,
                                          const road_network& network,
                                          const tag_rule& untagged_rule,
                                          const job_settings& settings, parallel::worker_pool& pool,
                                          staged_outputs& outputs);
    struct state;
    std::unique_ptr<state> state_;
};

// Traces every chain (on the pool's threads) and writes the road shapefile
// (.shp, .shx, .dbf) named `output_name` in the destination of `outputs`,
// under temporary names staged there: the files take their names when
// `outputs` is committed, together with the job's other outputs. Throws
// output_error when a file cannot be written.
layer_ids write_road_shapefile(const std::string& output_name, const road_network& network,
                               const tag_rule& untagged_rule, const job_settings& settings,
                               parallel::worker_pool& pool, staged_outputs& outputs);

// The same into files started before, with the same `outputs`.
layer_ids write_road_shapefile(started_road_shapefile& files, const road_network& network,
                               const tag_rule& untagged_rule, const job_settings& settings,
                               parallel::worker_pool& pool, staged_outputs& outputs);

// The same on its own, into the directory of `output_base`: the three files
// replace those at `output_base` as soon as all of them are written.
layer_ids write_road_shapefile(const std::filesystem::path& output_base,
                               const road_network& network, const tag_rule& untagged_rule,
                               const job_settings& settings, parallel::worker_pool& pool);

} // namespace tarvane
