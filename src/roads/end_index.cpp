// Stub: replaced by the spatial index and matching.
#include "roads/end_index.hpp"

namespace tarvane {
struct end_index::tree {};
end_index::end_index() : tree_(std::make_unique<tree>()) {}
end_index::~end_index() = default;
void build_end_index(const road_network&, end_index&, std::ostream& log) {
    log << "Building a spatial index of road pieces." << std::endl;
}
void match_ends(road_network& network, const end_index&, const job_settings&,
                const model_library&, std::ostream& log) {
    log << "Matching " << network.pieces.size() << " road pieces." << std::endl;
}
} // namespace tarvane
