#pragma once

#include "config/tag_rule.hpp"
#include "roads/model_library.hpp"
#include "roads/road_network.hpp"

#include <functional>

namespace tarvane {

road_end& other_end(road_end& end);
const road_end& other_end(const road_end& end);

// Walks the links into chains, in the creation order of their earliest piece.
void assemble_chains(road_network& network);

// Calls `visit(piece, reversed)` for every piece from head to tail; `reversed`
// is true when the walk runs from the piece's back to its front.
void for_each_piece(const road_chain& chain,
                    const std::function<void(const road_piece&, bool)>& visit);

// The chain's layer rule: that of its first piece with a layer rule, or
// `untagged_rule` for a chain of glue pieces only.
const tag_rule& chain_tag(const road_chain& chain, const model_library& library,
                          const road_network& network, const tag_rule& untagged_rule);

} // namespace tarvane
