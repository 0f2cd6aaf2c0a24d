#include "roads/network/chain_assembly.hpp"

namespace tarvane {

namespace {

// Follows the links from `start` through pieces that no chain holds yet,
// taking each off the pending list; returns the end where the walk stops.
// Stopping at a piece that is not pending closes a ring (or meets the piece
// the chain started from).
road_end* walk_from(road_end* start, pending_list& pending) {
    road_end* end = start;
    while (end->link != nullptr) {
        road_end* entered = end->link;
        road_piece& next = *entered->piece;
        if (!next.pending.is_linked()) {
            break;
        }
        end = &other_end(*entered);
        pending.erase(pending.iterator_to(next));
    }
    return end;
}

} // namespace

void assemble_chains(road_network& network) {
    pending_list pending;
    for (road_piece& piece : network.pieces) {
        pending.push_back(piece);
    }
    // The first pending piece is always the earliest-created piece that no
    // chain holds, so chains come in the creation order of their first piece.
    while (!pending.empty()) {
        const std::size_t pending_before = pending.size();
        road_piece& start = pending.front();
        pending.pop_front();
        road_end* tail = walk_from(&start.back, pending);
        road_end* head = walk_from(&start.front, pending);
        network.chains.push_back(road_chain{head, tail, pending_before - pending.size()});
    }
}

const tag_rule& chain_tag(const road_chain& chain, const tag_rule& untagged_rule) {
    const tag_rule* found = &untagged_rule;
    detail::walk_chain(chain, [&](const road_piece& piece, bool) {
        const tag_rule& rule = *piece.rule;
        if (rule.kind == tag_kind::layer) {
            found = &rule;
            return false;
        }
        return true;
    });
    return *found;
}

} // namespace tarvane
