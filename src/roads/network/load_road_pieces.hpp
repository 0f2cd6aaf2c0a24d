#pragma once

#include "config/job_settings.hpp"
#include "parallel/worker_pool.hpp"
#include "roads/library/model_library.hpp"
#include "roads/network/road_network.hpp"

#include <cstdint>
#include <ostream>
#include <string>

namespace tarvane {

// With threads to spare, the world file's records are decoded and filtered
// in parts of this size on every thread, and what the filter admitted is
// added in file order. Large enough that handing a part over costs little
// next to decoding it, small enough that the parts being decoded (one per
// thread) keep the resident set small and stay in the cores' caches.
inline constexpr std::uint64_t default_world_chunk_bytes = std::uint64_t{256} << 10;

// Reads the world's objects and places one road piece per road element of
// every admitted, found and kept model. Prints "Loading roads and models.".
// The pieces, reports and errors are the same for every thread count and
// `world_chunk_bytes`.
void load_road_pieces(const job_settings& settings, model_library& library,
                      const tag_rule& untagged_rule, road_network& network,
                      parallel::worker_pool& pool, std::ostream& log,
                      std::uint64_t world_chunk_bytes = default_world_chunk_bytes);

// The end-of-loading reports (missing models, models without road points,
// ignored directories, objects whose transform is not finite), each only when
// not empty.
void report_loading(const model_library& library, const road_network& network, std::ostream& log);

// Rule selection for one model, with its two warnings.
const tag_rule& select_tag(const std::string& model_path, const job_settings& settings,
                           const tag_rule& untagged_rule, std::ostream& log);

} // namespace tarvane
