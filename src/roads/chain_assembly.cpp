// Stub: replaced by chain assembly.
#include "roads/chain_assembly.hpp"

namespace tarvane {
// The ends are told apart by address, so `end` must be the object stored in its piece: a copy of
// the front would compare unequal and get the front itself back.
road_end& other_end(road_end& end) {
    return &end == &end.piece->front ? end.piece->back : end.piece->front;
}
const road_end& other_end(const road_end& end) {
    return &end == &end.piece->front ? end.piece->back : end.piece->front;
}
void assemble_chains(road_network&) {}
void for_each_piece(const road_chain&, const std::function<void(const road_piece&, bool)>&) {}
const tag_rule& chain_tag(const road_chain&, const model_library&, const road_network&,
                          const tag_rule& untagged_rule) {
    return untagged_rule;
}
} // namespace tarvane
