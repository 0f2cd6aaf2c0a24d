/*
 * Sorts the recorded pairs by piece address, then finds a piece's object by binary search, so
 * finish() must run after the last add and before any look-up.
 */
#include "roads/network/road_objects.hpp"

#include <algorithm>
#include <functional>
#include <stdexcept>

namespace tarvane {

namespace {

bool by_piece(const std::pair<const road_piece*, const road_piece*>& a, const road_piece* b) {
    return std::less<>{}(a.first, b);
}

} // namespace

void road_objects::finish() {
    std::sort(later_.begin(), later_.end(),
              [](const auto& a, const auto& b) { return std::less<>{}(a.first, b.first); });
}

const road_piece& road_objects::look_up(const road_piece& piece) const {
    const auto found = std::lower_bound(later_.begin(), later_.end(), &piece, by_piece);
    // lower_bound yields the first address not below the piece's, which may belong to another
    // piece.
    if (found == later_.end() || found->first != &piece) {
        throw std::logic_error("a piece placed after the first of its world record is not known");
    }
    return *found->second;
}

} // namespace tarvane
