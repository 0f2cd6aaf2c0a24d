#pragma once

#include "roads/network/road_network.hpp"

#include <utility>
#include <vector>

namespace tarvane {

// Which world record made each piece: the object it belongs to, named by the
// record's first piece (a crossroad's main piece for its branches). A piece
// knows how many pieces of its record came before it; the few that are not
// the first of theirs are looked up here.
class road_objects {
public:
    // Remembers `piece`, whose `object_part` is not 0, as a piece of the
    // object that `first` begins.
    void add(const road_piece& piece, const road_piece& first) {
        later_.emplace_back(&piece, &first);
    }

    // Ready for first_of, once every such piece is added.
    void finish();

    // The first piece of the record that made `piece`.
    const road_piece& first_of(const road_piece& piece) const {
        return piece.object_part == 0 ? piece : look_up(piece);
    }

private:
    const road_piece& look_up(const road_piece& piece) const;

    // (piece, first piece of its record), sorted by piece.
    std::vector<std::pair<const road_piece*, const road_piece*>> later_;
};

} // namespace tarvane
