#pragma once

#include "config/tag_rule.hpp"
#include "roads/network/road_network.hpp"

namespace tarvane {

// The other end of the same piece: its back for its front, else its front.
inline road_end& other_end(road_end& end) {
    return &end == &end.piece->front ? end.piece->back : end.piece->front;
}
inline const road_end& other_end(const road_end& end) {
    return &end == &end.piece->front ? end.piece->back : end.piece->front;
}

// Walks the links into chains, in the creation order of their earliest piece.
// Reads the links and changes none.
void assemble_chains(road_network& network);

namespace detail {

// Walks a chain from head to tail, calling `visit(piece, reversed)` until it
// returns false. The walk leaves each piece through the end opposite the one
// it entered by, so it follows exactly the links that assembly followed.
template <typename Visitor>
void walk_chain(const road_chain& chain, Visitor&& visit) {
    const road_end* exit = &other_end(*chain.head);
    for (;;) {
        if (!visit(*exit->piece, exit == &exit->piece->front)) {
            return;
        }
        if (exit == chain.tail) {
            return;
        }
        exit = &other_end(*exit->link);
    }
}

} // namespace detail

// Calls `visit(piece, reversed)` for every piece from head to tail; `reversed`
// is true when the walk runs from the piece's back to its front.
template <typename Visitor>
void for_each_piece(const road_chain& chain, Visitor&& visit) {
    detail::walk_chain(chain, [&visit](const road_piece& piece, bool reversed) {
        visit(piece, reversed);
        return true;
    });
}

// The chain's layer rule: that of its first piece with a layer rule, or
// `untagged_rule` for a chain of glue pieces only.
const tag_rule& chain_tag(const road_chain& chain, const tag_rule& untagged_rule);

} // namespace tarvane
