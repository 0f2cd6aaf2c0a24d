#pragma once

#include "config/job_settings.hpp"
#include "config/tag_rule.hpp"
#include "parallel/worker_pool.hpp"
#include "roads/network/load_road_pieces.hpp"

#include <cstdint>
#include <filesystem>
#include <ostream>

namespace tarvane {

// The job's work after its settings are read and its destination checked and
// locked: loading the pieces, matching, the end report's classification,
// chains, and writing every output, which replace the previous ones together
// at the end; the parallel steps run on `pool`. Progress and reports go to
// `log`. Input errors escape as
// arma::format_exception, output errors as output_error; nothing is
// replaced then.
//
// `world_part_bytes` is the size of the parts a large world file's records
// are decoded in on several threads; only tests change it, to take small
// worlds through the parallel loader.
void run_job_phases(const job_settings& settings, const tag_rule& untagged_rule,
                    const std::filesystem::path& output_base, parallel::worker_pool& pool,
                    std::ostream& log, std::uint64_t world_part_bytes = default_world_chunk_bytes);

} // namespace tarvane
