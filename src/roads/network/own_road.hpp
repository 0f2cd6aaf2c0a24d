#pragma once

#include "roads/network/road_network.hpp"
#include "roads/network/road_objects.hpp"

#include <vector>

namespace tarvane {

// The road a free end belongs to, as far as its near-miss search must not
// look: the objects entered by a walk from the end along its road, over at
// least the near-miss distance of road. The walk enters the end's object
// first (every piece of it, so an unused crossroad branch takes in its
// crossroad's main piece), then goes on through the far end of each piece it
// walked, while that end is indexed and joined, into the object of the piece
// it is joined to, until the length walked (from end to end of each piece)
// exceeds the distance. Links form simple paths, so the walk ends.
class own_road {
public:
    explicit own_road(const road_objects& objects) : objects_(objects) {}

    // Forgets the last walk and walks from `end`.
    void walk_from(const road_end& end, float near_miss_distance);

    // Whether the walk entered the object of `piece`.
    bool holds(const road_piece& piece) const;

    // Whether `end` is left out of the near-miss search: an end of an entered
    // object, or one joined to such an end.
    bool excludes(const road_end& end) const {
        return holds(*end.piece) || (end.link != nullptr && holds(*end.link->piece));
    }

private:
    const road_objects& objects_;
    // The entered objects, by their first pieces; a walk enters few, so a
    // list.
    std::vector<const road_piece*> entered_;
};

} // namespace tarvane
