/*
 * Explains why ends were left without a link, using two lookups in the spatial index.
 * find_unjoined_ends gathers the free ends and classifies them one by one: the snap square
 * separates junctions, layer clashes and taken ends, and a wider distance search settles the ends
 * that are alone in their square. Network and index are only read. The results point into the
 * network's pieces, so these must stay in place while the results are in use.
 */
#include "roads/unjoined_ends.hpp"

#include "roads/end_index_tree.hpp"
#include "roads/load_road_pieces.hpp"

#include <cmath>
#include <string>

namespace tarvane {

namespace {

using namespace end_index_detail;

bool is_nan(float x, float y) {
    return std::isnan(x) || std::isnan(y);
}

// The square of half-side `half_side` around `centre`, in the float
// arithmetic of matching; nothing when a corner is NaN.
std::optional<index_box> square_around(world_point centre, float half_side) {
    const float x = centre.x;
    const float y = centre.y;
    const float t = half_side;
    // The corners are tested, not just the centre, because an infinite coordinate with an infinite
    // half side gives infinity minus infinity, which is NaN.
    if (is_nan(x - t, y - t) || is_nan(t + x, t + y)) {
        return std::nullopt;
    }
    return index_box(index_point(x - t, y - t), index_point(t + x, t + y));
}

// The other ends in the snap square: how many, up to max_counted_ends, and the
// first one found.
struct square_count {
    std::uint32_t others = 0;
    // Depends on the tree's order, so it identifies the neighbour only when `others` is 1.
    const road_end* first = nullptr;
};

square_count count_square(const road_end& end, const end_report_context& context) {
    square_count count;
    const index_tree& tree = context.index.get().values;
    const std::optional<index_box> square = square_around(end.position, context.snap_threshold);
    // Zero others makes classify_end treat the end as alone in its square.
    if (!square || tree.empty()) {
        return count;
    }
    // A query iterator, unlike a full query, can stop at the cap.
    for (auto it = tree.qbegin(bgi::intersects(*square));
         it != tree.qend() && count.others < max_counted_ends; ++it) {
        // The end is itself in the index. It is recognised by address, since a different end may
        // share its exact position: of three ends on one spot, each counts 2 others.
        if (it->second == &end) {
            continue;
        }
        if (count.first == nullptr) {
            count.first = it->second;
        }
        ++count.others;
    }
    return count;
}

// Widening before subtracting keeps float rounding out of the differences, and squares of
// float-sized values cannot overflow a double.
double distance(world_point a, world_point b) {
    const double dx = static_cast<double>(b.x) - static_cast<double>(a.x);
    const double dy = static_cast<double>(b.y) - static_cast<double>(a.y);
    return std::sqrt(dx * dx + dy * dy);
}

struct nearest_end {
    const road_end* end = nullptr;
    double distance = 0.0;
};

// The nearest other indexed end at most the near-miss distance away. Of ends
// at the same distance the one whose layer name sorts first is taken, so that
// the answer does not depend on the order in which the tree yields them.
// `need_end` false: only the distance is wanted, and an end at distance 0
// ends the search.
std::optional<nearest_end> find_nearest(const road_end& end, const end_report_context& context,
                                        bool need_end) {
    const index_tree& tree = context.index.get().values;
    const float reach = context.near_miss_distance;
    const std::optional<index_box> box = square_around(end.position, reach);
    if (!box || tree.empty()) {
        return std::nullopt;
    }
    std::optional<nearest_end> best;
    for (auto it = tree.qbegin(bgi::intersects(*box)); it != tree.qend(); ++it) {
        const road_end* other = it->second;
        if (other == &end) {
            continue;
        }
        const double d = distance(end.position, other->position);
        // The box is only a first filter, as its corners reach beyond the circle: with a reach of
        // 5, an end 4 east and 4 north is in the box but about 5.66 away. The negated test also
        // drops a NaN distance.
        if (!(d <= static_cast<double>(reach))) {
            continue;
        }
        // Ends equal in both distance and layer name leave the first one met in place.
        if (!best || d < best->distance ||
            (d == best->distance &&
             tag_of(*other, context.library, context.network).name <
                 tag_of(*best->end, context.library, context.network).name)) {
            best = nearest_end{other, d};
        }
        // Nothing can be nearer than 0, but when the end is wanted the search goes on, since
        // another end at 0 may have a layer name that sorts earlier.
        if (!need_end && best->distance == 0.0) {
            break;
        }
    }
    return best;
}

bool has_index_position(const road_end& end) {
    return !is_nan(end.position.x, end.position.y);
}

} // namespace

std::string_view kind_name(unjoined_kind kind) {
    switch (kind) {
    case unjoined_kind::junction:
        return "junction";
    case unjoined_kind::layer_clash:
        return "layer_clash";
    case unjoined_kind::taken:
        return "taken";
    case unjoined_kind::near_miss:
        return "near_miss";
    case unjoined_kind::dead_end:
        return "dead_end";
    }
    return "";
}

// The pointers lead into `network.pieces`, so adding or removing pieces can invalidate them.
std::vector<const road_end*> free_ends(const road_network& network) {
    std::vector<const road_end*> ends;
    const auto add = [&ends](const road_end& end) {
        if (end.link == nullptr && has_index_position(end)) {
            ends.push_back(&end);
        }
    };
    for (const road_piece& piece : network.pieces) {
        add(piece.front);
        if (piece.two_ended) {
            add(piece.back);
        }
    }
    return ends;
}

// With a snap threshold of 0.1 and a near-miss distance of 2, a single unlinked end 0.05 away
// gives a layer clash, one 0.5 away a near miss, and one 3 away a dead end without a nearest
// distance.
unjoined_end classify_end(const road_end& end, const end_report_context& context) {
    unjoined_end result;
    result.end = &end;
    const square_count square = count_square(end, context);
    result.ends_in_square = square.others;
    if (square.others >= 2) {
        result.kind = unjoined_kind::junction;
    } else if (square.others == 1) {
        result.kind =
            square.first->link == nullptr ? unjoined_kind::layer_clash : unjoined_kind::taken;
        result.other = square.first;
    }
    const bool lone = square.others == 0;
    // Searched even when the square already decided the kind, because the distance is reported for
    // those ends too; only a lone end needs to know which end is nearest.
    const std::optional<nearest_end> nearest = find_nearest(end, context, lone);
    if (nearest) {
        result.nearest_distance = nearest->distance;
    }
    if (lone) {
        result.kind = nearest ? unjoined_kind::near_miss : unjoined_kind::dead_end;
        result.other = nearest ? nearest->end : nullptr;
    }
    return result;
}

std::vector<unjoined_end> find_unjoined_ends(const road_network& network, const end_index& index,
                                             const model_library& library,
                                             const job_settings& settings) {
    const end_report_context context{index, library, network, settings.snap_threshold,
                                     settings.near_miss_distance};
    const std::vector<const road_end*> ends = free_ends(network);
    std::vector<unjoined_end> unjoined;
    unjoined.reserve(ends.size());
    for (const road_end* end : ends) {
        unjoined.push_back(classify_end(*end, context));
    }
    return unjoined;
}

std::array<std::size_t, unjoined_kind_count>
count_kinds(const std::vector<unjoined_end>& unjoined) {
    // The braces zero the counts, so a kind that never occurs reads 0. Enumerator values serve as
    // indices and must stay below unjoined_kind_count.
    std::array<std::size_t, unjoined_kind_count> counts{};
    for (const unjoined_end& end : unjoined) {
        ++counts[static_cast<std::size_t>(end.kind)];
    }
    return counts;
}

void report_unjoined_ends(const std::vector<unjoined_end>& unjoined, std::ostream& log) {
    const std::array<std::size_t, unjoined_kind_count> counts = count_kinds(unjoined);
    const auto count = [&counts](unjoined_kind kind) {
        return counts[static_cast<std::size_t>(kind)];
    };
    // An empty list still prints the line, with zeros, and std::endl flushes the log.
    log << "Unjoined road ends: " << count(unjoined_kind::junction) << " at junctions, "
        << count(unjoined_kind::layer_clash) << " at layer clashes, " << count(unjoined_kind::taken)
        << " taken, " << count(unjoined_kind::near_miss) << " near misses, "
        << count(unjoined_kind::dead_end) << " dead ends." << std::endl;
}

} // namespace tarvane
