#include "roads/network/unjoined_ends.hpp"

#include "parallel/ordered_batches.hpp"
#include "roads/network/end_index_tree.hpp"
#include "roads/network/nearest_end.hpp"
#include "roads/network/own_road.hpp"
#include "roads/network/road_objects.hpp"
#include "roads/network/roads_under_ends.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

namespace tarvane {

namespace {

using namespace end_index_detail;

// What classifying an end reads; nothing in it is written.
struct end_report_context {
    const end_index& index;
    float snap_threshold;
    float near_miss_distance;
};

// What one query around a free end finds: the other ends in its snap square
// (how many, up to max_counted_ends, and the first one met), and the nearest
// other end within the near-miss distance that its own road leaves in.
struct surroundings {
    std::uint32_t in_square = 0;
    const road_end* first_in_square = nullptr;
    const road_end* nearest = nullptr;
    double nearest_distance = 0.0;
};

// For an end that lies on top of another (objects stacked by the thousand):
// an end at distance 0 is the nearest there can be, and with an end in the
// snap square only the nearest distance is reported, so the square's capped
// count settles the answer and nothing outside the square needs a look.
// Nothing when no end that the own road leaves in lies exactly here, or none
// is in the square. (The own road leaves out few ends, so few are passed.)
std::optional<surroundings> survey_stacked(const road_end& end, const own_road& road,
                                           const index_box& square,
                                           const std::vector<index_strip>& strips) {
    const index_box here(index_point(end.position.x, end.position.y),
                         index_point(end.position.x, end.position.y));
    const road_end* on_top = nullptr;
    for_each_end_in(strips, here, [&](const road_end* other) {
        if (other != &end && !road.excludes(*other)) {
            on_top = other;
        }
        return on_top == nullptr;
    });
    if (on_top == nullptr) {
        return std::nullopt;
    }
    surroundings found;
    for_each_end_in(strips, square, [&](const road_end* other) {
        if (other == &end) {
            return true;
        }
        if (found.first_in_square == nullptr) {
            found.first_in_square = other;
        }
        return ++found.in_square < max_counted_ends;
    });
    if (found.in_square == 0) {
        return std::nullopt;
    }
    found.nearest = on_top;
    found.nearest_distance = 0.0;
    return found;
}

// The snap square's ends (every other end counts there), and the nearest
// other end that the end's own road leaves in, inside the box that holds
// both the square and the near-miss circle and within the near-miss
// distance: the ends a walk of every end in that box would find, but found
// by the trees' nearest-neighbour queries, so that the cost does not grow
// with the distance. Of ends at the same distance the nearest is the one
// whose layer name sorts first, so that the answer does not depend on the
// order in which the trees yield them; that matters only where the nearest
// end is reported, for an end alone in its square. (An end with another
// exactly on top of it is settled by survey_stacked first.)
surroundings survey(const road_end& end, const own_road& road, const end_report_context& context) {
    surroundings found;
    const std::vector<index_strip>& strips = context.index.trees().strips;
    const float reach = context.near_miss_distance;
    const std::optional<index_box> square = square_around(end.position, context.snap_threshold);
    const std::optional<index_box> box =
        square_around(end.position, std::max(context.snap_threshold, reach));
    if (!box || strips.empty()) {
        return found;
    }
    if (square) {
        if (const std::optional<surroundings> stacked =
                survey_stacked(end, road, *square, strips)) {
            return *stacked;
        }
        for_each_end_in(strips, *square, [&](const road_end* other) {
            if (other == &end) {
                return true;
            }
            if (found.first_in_square == nullptr) {
                found.first_in_square = other;
            }
            return ++found.in_square < max_counted_ends;
        });
    }
    const nearest_found nearest = nearest_end_within(
        strips, end.position, *box, static_cast<double>(reach), found.in_square == 0,
        [&](const road_end& other) { return &other == &end || road.excludes(other); });
    found.nearest = nearest.end;
    found.nearest_distance = nearest.distance;
    return found;
}

// Classifies one free end from what lies around it, but for the roads it
// may lie on: an end that sees no other end in its square is a near miss or
// a dead end here.
unjoined_end classify_end(const road_end& end, own_road& road, const end_report_context& context) {
    road.walk_from(end, context.near_miss_distance);
    const surroundings around = survey(end, road, context);
    unjoined_end result;
    result.end = &end;
    result.ends_in_square = around.in_square;
    if (around.nearest != nullptr) {
        result.nearest_distance = around.nearest_distance;
    }
    if (around.in_square >= 2) {
        result.kind = unjoined_kind::junction;
    } else if (around.in_square == 1) {
        result.kind = around.first_in_square->link == nullptr ? unjoined_kind::layer_clash
                                                              : unjoined_kind::taken;
        result.other = around.first_in_square;
    } else {
        result.kind =
            around.nearest != nullptr ? unjoined_kind::near_miss : unjoined_kind::dead_end;
        result.other = around.nearest;
    }
    return result;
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
    case unjoined_kind::on_road:
        return "on_road";
    case unjoined_kind::near_miss:
        return "near_miss";
    case unjoined_kind::dead_end:
        return "dead_end";
    }
    return "";
}

namespace {

// What one pass over the pieces finds for the report: the free ends, and the
// objects of the pieces that are not the first of their world record.
struct scanned_pieces {
    std::vector<const road_end*> free_ends;
    road_objects objects;
};

scanned_pieces scan_pieces(const road_network& network) {
    scanned_pieces scanned;
    for (auto piece = network.pieces.begin(); piece != network.pieces.end(); ++piece) {
        for_each_indexed_end(*piece, [&scanned](const road_end& end) {
            if (end.link == nullptr) {
                scanned.free_ends.push_back(&end);
            }
        });
        if (piece->object_part != 0) {
            scanned.objects.add(*piece, *(piece - piece->object_part));
        }
    }
    scanned.objects.finish();
    return scanned;
}

} // namespace

std::vector<const road_end*> free_ends(const road_network& network) {
    return scan_pieces(network).free_ends;
}

const std::string& other_layer(const unjoined_end& unjoined) {
    static const std::string none;
    if (unjoined.other != nullptr) {
        return unjoined.other->piece->rule->name;
    }
    return unjoined.road != nullptr ? unjoined.road->rule->name : none;
}

std::vector<unjoined_end> find_unjoined_ends(const road_network& network, const end_index& index,
                                             const job_settings& settings,
                                             parallel::worker_pool& pool) {
    const end_report_context context{index, settings.snap_threshold, settings.near_miss_distance};
    const scanned_pieces scanned = scan_pieces(network);
    const std::vector<const road_end*>& ends = scanned.free_ends;
    // Each end is classified on its own, batches of them on every thread,
    // each into its own place of the list.
    std::vector<unjoined_end> unjoined(ends.size());
    constexpr std::size_t batch_ends = 4096;
    parallel::run_batches(
        pool, (ends.size() + batch_ends - 1) / batch_ends, [&](std::size_t batch) {
            own_road road(scanned.objects);
            const std::size_t last = std::min(ends.size(), (batch + 1) * batch_ends);
            for (std::size_t i = batch * batch_ends; i < last; ++i) {
                unjoined[i] = classify_end(*ends[i], road, context);
            }
        });

    // An end that sees no other end in its square lies on a road, if it
    // does, before it is a near miss or a dead end.
    std::vector<unjoined_end*> alone;
    std::vector<const road_end*> alone_ends;
    for (unjoined_end& end : unjoined) {
        if (end.ends_in_square == 0) {
            alone.push_back(&end);
            alone_ends.push_back(end.end);
        }
    }
    const std::vector<const road_piece*> under =
        find_roads_under(network, scanned.objects, alone_ends, settings.snap_threshold,
                         settings.near_miss_distance, pool);
    for (std::size_t i = 0; i < alone.size(); ++i) {
        if (under[i] != nullptr) {
            alone[i]->kind = unjoined_kind::on_road;
            alone[i]->other = nullptr;
            alone[i]->road = under[i];
        }
    }
    return unjoined;
}

std::array<std::size_t, unjoined_kind_count>
count_kinds(const std::vector<unjoined_end>& unjoined) {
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
    log << "Unjoined road ends: " << count(unjoined_kind::junction) << " at junctions, "
        << count(unjoined_kind::layer_clash) << " at layer clashes, " << count(unjoined_kind::taken)
        << " taken, " << count(unjoined_kind::on_road) << " on a road's side, "
        << count(unjoined_kind::near_miss) << " near misses, " << count(unjoined_kind::dead_end)
        << " dead ends." << std::endl;
}

} // namespace tarvane
