#include "roads/network/hand_built_network.hpp"
#include "roads/network/nearest_end.hpp"

#include <gtest/gtest.h>
#include <optional>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

namespace tarvane {
namespace {

using namespace end_index_detail;
using testing::hand_built_network;

// What the end report keeps of a nearest end: its distance and layer name,
// the name only where ties are broken by it.
struct kept {
    std::optional<double> distance;
    std::string layer;

    bool operator==(const kept&) const = default;
};

kept keep(const nearest_found& found, bool with_layer) {
    if (found.end == nullptr) {
        return {};
    }
    return {found.distance, with_layer ? found.end->piece->rule->name : std::string()};
}

// The exact search that the nearest-neighbour queries stand for: every end in
// the box is looked at, and the nearest kept.
template <typename Skip>
nearest_found walk_every_end(const std::vector<index_strip>& strips, world_point at,
                             const index_box& box, double reach, bool first_layer_of_ties,
                             Skip skip) {
    nearest_found best;
    for_each_end_in(strips, box, [&](const road_end* other) {
        if (skip(*other)) {
            return true;
        }
        const double d = end_distance(at, other->position);
        if (d <= reach && (best.end == nullptr || d < best.distance ||
                           (first_layer_of_ties && d == best.distance &&
                            other->piece->rule->name < best.end->piece->rule->name))) {
            best = {other, d};
        }
        return true;
    });
    return best;
}

// Pieces on a coarse grid (so that many ends lie at one distance from
// another), in three layers, some stacked, indexed in one tree and in
// strips: for every end, every reach (up to one far wider than the
// network) and both tie rules, the queries find what the walk of every end
// finds, with a third of the ends left out as a walk along a road would.
TEST(nearest_end, finds_what_a_walk_of_every_end_in_the_box_finds) {
    for (const unsigned threads : {1u, 4u}) {
        SCOPED_TRACE(threads);
        hand_built_network net;
        const tag_rule c{tag_kind::layer, "c", {}};
        const tag_rule* layers[] = {&net.layer_b, &net.layer_a, &c};
        std::mt19937 random(7);
        std::uniform_int_distribution<int> cell(0, 40);
        for (int i = 0; i < 1500; ++i) {
            const world_point front{2.5f * static_cast<float>(cell(random)),
                                    2.5f * static_cast<float>(cell(random))};
            const world_point back{front.x + 2.5f * static_cast<float>(cell(random) % 5),
                                   front.y + 10.0f};
            net.add(front, back, *layers[i % 3]);
        }
        job_settings settings;
        parallel::worker_pool pool(threads);
        end_index index;
        build_end_index(net.network, index, pool, net.log);
        const std::vector<index_strip>& strips = index.trees().strips;

        std::unordered_set<const road_piece*> left_out;
        for (std::size_t i = 0; i < net.network.pieces.size(); i += 3) {
            left_out.insert(&net.network.pieces[i]);
        }
        std::size_t compared = 0;
        for (const road_piece& piece : net.network.pieces) {
            for (const road_end* end : {&piece.front, &piece.back}) {
                const auto skip = [&](const road_end& other) {
                    return &other == end || left_out.contains(other.piece);
                };
                for (const float reach : {0.5f, 2.5f, 7.0f, 30.0f, 100000.0f}) {
                    const std::optional<index_box> box = square_around(end->position, reach);
                    ASSERT_TRUE(box);
                    for (const bool ties : {true, false}) {
                        const kept expected = keep(
                            walk_every_end(strips, end->position, *box, reach, ties, skip), ties);
                        const kept got =
                            keep(nearest_end_within(strips, end->position, *box, reach, ties, skip),
                                 ties);
                        ASSERT_EQ(got, expected) << reach << " " << ties;
                        ++compared;
                    }
                }
            }
        }
        EXPECT_EQ(compared, 1500u * 2 * 5 * 2);
    }
}

} // namespace
} // namespace tarvane
