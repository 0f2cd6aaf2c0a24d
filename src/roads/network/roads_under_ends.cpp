#include "roads/network/roads_under_ends.hpp"

#include "parallel/ordered_batches.hpp"
#include "roads/geometry/centre_line.hpp"
#include "roads/geometry/placement.hpp"
#include "roads/network/end_grid.hpp"
#include "roads/network/own_road.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace tarvane {

namespace {

// The distance between the placed points of the piece's start pair.
double road_width(const road_piece& piece) {
    const point_pair& pair = piece.element->start_pair;
    const world_point a = place(pair.first, piece.transform);
    const world_point b = place(pair.second, piece.transform);
    const double dx = static_cast<double>(b.x) - static_cast<double>(a.x);
    const double dy = static_cast<double>(b.y) - static_cast<double>(a.y);
    return std::sqrt(dx * dx + dy * dy);
}

// A straight piece's centre line runs between its two end positions; a
// curved one's is the arc that tracing draws.
std::optional<double> distance_across(const road_piece& piece, world_point p) {
    if (!piece.element->curved) {
        return distance_across(p, piece.front.position, piece.back.position);
    }
    return centre_line(*piece.element, piece.transform, false).distance_across(p);
}

// The parts of a piece's centre line are about as long as the grid's cells,
// so that a long piece asks for the surroundings of its line, not for a box
// of them.
constexpr double part_length = 32.0;

template <typename Visit>
void for_each_part_box(const road_piece& piece, Visit visit) {
    if (!piece.element->curved) {
        for_each_part_box(piece.front.position, piece.back.position, part_length, visit);
        return;
    }
    centre_line(*piece.element, piece.transform, false).for_each_part_box(part_length, visit);
}

// A box grown by `reach` and a millionth of a millionth of its coordinates
// and then some: it then holds every end whose distance in double can come
// out within the reach, however the double arithmetic rounded.
ground_box grown(const ground_box& box, double reach) {
    const auto below = [reach](double value) {
        const double lower = value - reach;
        return lower - (std::fabs(lower) + 1.0) * 0x1p-40;
    };
    const auto above = [reach](double value) {
        const double upper = value + reach;
        return upper + (std::fabs(upper) + 1.0) * 0x1p-40;
    };
    return {below(box.min_x), below(box.min_y), above(box.max_x), above(box.max_y)};
}

// An end within the reach of a piece.
struct hit {
    std::uint32_t end; // its place in `ends`
    double distance;
    const road_piece* piece;
};

// Every end of `grid` within the reach of `piece`, but for those of its own
// object, which the end's own road always holds.
void find_hits(const road_piece& piece, const road_objects& objects, const end_grid& grid,
               const std::vector<const road_end*>& ends, float snap_threshold,
               std::vector<hit>& hits) {
    const double reach = road_width(piece) / 2.0 + static_cast<double>(snap_threshold);
    if (!(reach >= 0.0)) {
        return;
    }
    // An end in the boxes of two parts is found twice; the second hit
    // changes nothing.
    for_each_part_box(piece, [&](const ground_box& line) {
        grid.for_each_in(grown(line, reach), [&](std::size_t i) {
            const road_end& end = *ends[i];
            if (&objects.first_of(*end.piece) == &objects.first_of(piece)) {
                return;
            }
            const std::optional<double> distance = distance_across(piece, end.position);
            if (distance && *distance <= reach) {
                hits.push_back({static_cast<std::uint32_t>(i), *distance, &piece});
            }
        });
    });
}

bool nearer(const hit& a, const hit& b) {
    return a.distance < b.distance ||
           (a.distance == b.distance && a.piece->rule->name < b.piece->rule->name);
}

} // namespace

std::vector<const road_piece*> find_roads_under(const road_network& network,
                                                const road_objects& objects,
                                                const std::vector<const road_end*>& ends,
                                                float snap_threshold, float near_miss_distance,
                                                parallel::worker_pool& pool) {
    std::vector<const road_piece*> under(ends.size(), nullptr);
    if (ends.empty()) {
        return under;
    }
    const end_grid grid(ends);

    // Each batch of pieces keeps its hits, in creation order of the pieces.
    constexpr std::size_t batch_pieces = 4096;
    const std::size_t pieces = network.pieces.size();
    std::vector<std::vector<hit>> batch_hits((pieces + batch_pieces - 1) / batch_pieces);
    parallel::run_batches(pool, batch_hits.size(), [&](std::size_t batch) {
        const auto begin = network.pieces.begin();
        const auto first = begin + static_cast<std::ptrdiff_t>(batch * batch_pieces);
        const auto last =
            begin + static_cast<std::ptrdiff_t>(std::min(pieces, (batch + 1) * batch_pieces));
        for (auto piece = first; piece != last; ++piece) {
            find_hits(*piece, objects, grid, ends, snap_threshold, batch_hits[batch]);
        }
    });

    // The hits of each end in creation order of their pieces, so that of
    // equal ones the first created is kept; a piece of the end's own road is
    // none. Hits are few: they are sorted and walked here.
    std::vector<hit> hits;
    for (const std::vector<hit>& batch : batch_hits) {
        hits.insert(hits.end(), batch.begin(), batch.end());
    }
    std::stable_sort(hits.begin(), hits.end(),
                     [](const hit& a, const hit& b) { return a.end < b.end; });
    own_road road(objects);
    for (std::size_t first = 0; first < hits.size();) {
        const std::uint32_t end = hits[first].end;
        road.walk_from(*ends[end], near_miss_distance);
        const hit* best = nullptr;
        std::size_t next = first;
        for (; next < hits.size() && hits[next].end == end; ++next) {
            if (!road.holds(*hits[next].piece) && (best == nullptr || nearer(hits[next], *best))) {
                best = &hits[next];
            }
        }
        if (best != nullptr) {
            under[end] = best->piece;
        }
        first = next;
    }
    return under;
}

} // namespace tarvane
