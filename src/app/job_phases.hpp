#pragma once

#include "config/job_settings.hpp"
#include "config/tag_rule.hpp"
#include "parallel/worker_pool.hpp"
#include "platform/directory.hpp"
#include "roads/network/load_road_pieces.hpp"

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>

namespace tarvane {

// What only tests change in a job, through environment variables that users
// never set.
struct job_test_hooks {
    // The size of the parts a large world file's records are decoded in on
    // several threads (TARVANE_TEST_WORLD_PART_BYTES): small worlds are taken
    // through the parallel loader with it.
    std::uint64_t world_part_bytes = default_world_chunk_bytes;
    // When set (TARVANE_TEST_PAUSE_AFTER_LOADING), the job waits after
    // loading, before anything of its outputs is written, until something
    // stands at this path: a test can then change the destination's
    // surroundings while the job holds it, without depending on timing.
    std::filesystem::path pause_after_loading;
};

// The job's work after its settings are read and its destination checked and
// locked: loading the pieces, matching, the end report's classification,
// chains, and writing every output into `destination`, named after
// `output_name`, which replace the previous ones together at the end; the
// parallel steps run on `pool`. Progress and reports go to `log`. Input
// errors escape as arma::format_exception, output errors as output_error;
// nothing is replaced then.
void run_job_phases(const job_settings& settings, const tag_rule& untagged_rule,
                    const platform::directory& destination, const std::string& output_name,
                    parallel::worker_pool& pool, std::ostream& log,
                    const job_test_hooks& hooks = {});

} // namespace tarvane
