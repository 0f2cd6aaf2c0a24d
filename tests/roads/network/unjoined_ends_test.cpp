#include "roads/network/hand_built_network.hpp"
#include "roads/network/unjoined_ends.hpp"

#include <cmath>
#include <cstdint>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace tarvane {
namespace {

using ::testing::ElementsAre;
using testing::hand_built_network;

// Matches like a job and classifies every free end.
struct classified_network : hand_built_network {
    std::vector<unjoined_end> classify(float snap_threshold, float near_miss_distance,
                                       unsigned threads = 1) {
        job_settings settings;
        settings.snap_threshold = snap_threshold;
        settings.near_miss_distance = near_miss_distance;
        parallel::worker_pool pool(threads);
        build_end_index(network, index, pool, log);
        match_ends(network, index, settings, pool, log);
        return find_unjoined_ends(network, index, settings, pool);
    }

    end_index index;
};

TEST(unjoined_ends, are_the_free_indexed_ends_in_creation_order_front_before_back) {
    classified_network net;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    road_piece& lone = net.add({0, 0}, {0, 100});
    road_piece& joined = net.add({500, 0}, {500, 100});
    net.add({500, 100.5f}, {500, 200});
    road_piece& branch = net.add_branch({1000, 0}, {1000, 10}, net.glue);
    road_piece& lost = net.add({nan, 0}, {2000, 0});
    const std::vector<unjoined_end> unjoined = net.classify(1.0f, 10.0f);

    std::vector<const road_end*> ends;
    for (const unjoined_end& end : unjoined) {
        ends.push_back(end.end);
    }
    // The joined ends, the branch's back at its crossroad's centre and an end
    // at a NaN position are none of them.
    EXPECT_THAT(ends, ElementsAre(&lone.front, &lone.back, &joined.front,
                                  &net.network.pieces[2].back, &branch.front, &lost.back));
}

TEST(unjoined_ends, the_nearest_of_ends_at_one_distance_is_the_first_layer_by_name) {
    // Two candidates 3 away on either side, in layers "b" and "a", created
    // in both orders: the nearest is always the end in "a".
    for (const bool b_first : {true, false}) {
        SCOPED_TRACE(b_first ? "b created first" : "a created first");
        classified_network net;
        road_piece& gap = net.add({0, 0}, {0, -100}, net.layer_a);
        const tag_rule& first = b_first ? net.layer_b : net.layer_a;
        const tag_rule& second = b_first ? net.layer_a : net.layer_b;
        net.add({3, 0}, {3, 100}, first);
        net.add({-3, 0}, {-3, 100}, second);
        const std::vector<unjoined_end> unjoined = net.classify(1.0f, 5.0f);

        ASSERT_FALSE(unjoined.empty());
        const unjoined_end& end = unjoined.front();
        ASSERT_EQ(end.end, &gap.front);
        EXPECT_EQ(end.kind, unjoined_kind::near_miss);
        ASSERT_NE(end.other, nullptr);
        EXPECT_EQ(end.other->piece->rule, &net.layer_a);
        EXPECT_EQ(end.nearest_distance, 3.0);
    }
}

// A hook of 5, 3 and 5 m brings a road back to 3 m of its own free end.
// The walk along the road takes in every piece it reaches before the length
// walked exceeds the near-miss distance, and the one that reaches it
// exactly: with a distance of 8 the third piece's end is the road's own,
// with a little less it is a near miss. The hook's two free ends see each
// other alike.
TEST(unjoined_ends, the_own_road_reaches_as_far_as_the_near_miss_distance) {
    struct hook_case {
        float near_miss_distance;
        unjoined_kind kind;
        std::optional<double> near;
    };
    for (const hook_case& c : {hook_case{7.99f, unjoined_kind::near_miss, 3.0},
                               hook_case{8.0f, unjoined_kind::dead_end, std::nullopt},
                               hook_case{20.0f, unjoined_kind::dead_end, std::nullopt}}) {
        SCOPED_TRACE(::testing::Message() << "near misses within " << c.near_miss_distance);
        classified_network net;
        road_piece& first = net.add({0, 0}, {5, 0});
        net.add({5, 0}, {5, 3});
        road_piece& last = net.add({5, 3}, {0, 3});
        const std::vector<unjoined_end> unjoined = net.classify(1.0f, c.near_miss_distance);

        ASSERT_EQ(unjoined.size(), 2u);
        for (const auto& [end, other] :
             {std::pair{&first.front, &last.back}, std::pair{&last.back, &first.front}}) {
            const unjoined_end& found = end == unjoined[0].end ? unjoined[0] : unjoined[1];
            ASSERT_EQ(found.end, end);
            EXPECT_EQ(found.kind, c.kind);
            EXPECT_EQ(found.nearest_distance, c.near);
            EXPECT_EQ(found.other, c.near ? other : nullptr);
        }
    }
}

// Entering an object takes in every piece of it: past a short piece the
// walk enters a crossroad, whose branch mouth 8.2 m from the short piece's
// free end is then the road's own. Made of separate records, the branch is
// another road's end and a near miss.
TEST(unjoined_ends, the_own_road_takes_in_every_piece_of_an_object_it_enters) {
    for (const bool one_object : {true, false}) {
        SCOPED_TRACE(one_object ? "one crossroad" : "separate records");
        classified_network net;
        road_piece& short_piece = net.add({0, 10}, {0, 4});
        road_piece& main = net.add({0, 4}, {0, -20}, net.glue);
        road_piece& branch = net.add_branch({2, 2}, {0, -8}, net.glue);
        if (one_object) {
            testing::make_object({&main, &branch});
        }
        const std::vector<unjoined_end> unjoined = net.classify(1.0f, 10.0f);

        ASSERT_EQ(unjoined.size(), 3u);
        ASSERT_EQ(unjoined[0].end, &short_piece.front);
        if (one_object) {
            EXPECT_EQ(unjoined[0].kind, unjoined_kind::dead_end);
            EXPECT_EQ(unjoined[0].nearest_distance, std::nullopt);
        } else {
            EXPECT_EQ(unjoined[0].kind, unjoined_kind::near_miss);
            EXPECT_EQ(unjoined[0].other, &branch.front);
            EXPECT_NEAR(*unjoined[0].nearest_distance, std::hypot(2.0, 8.0), 1e-9);
        }
    }
}

// Many batches of free ends on several threads: the same list as on one.
TEST(unjoined_ends, are_classified_the_same_with_any_number_of_threads) {
    std::vector<std::vector<std::tuple<int, std::uint32_t, double, bool>>> results;
    for (const unsigned threads : {1u, 7u}) {
        classified_network net;
        std::mt19937 random(3);
        std::uniform_int_distribution<int> cell(0, 2000);
        const auto position = [&] { return world_point{cell(random) * 0.5f, cell(random) * 0.5f}; };
        for (int i = 0; i < 20000; ++i) {
            const world_point front = position();
            net.add(front, i % 50 == 0 ? world_point{10, 10} : position(),
                    i % 3 == 0 ? net.layer_b : net.layer_a);
        }
        std::vector<std::tuple<int, std::uint32_t, double, bool>> classified;
        for (const unjoined_end& end : net.classify(1.0f, 5.0f, threads)) {
            classified.emplace_back(static_cast<int>(end.kind), end.ends_in_square,
                                    end.nearest_distance.value_or(-1.0), end.other != nullptr);
        }
        results.push_back(std::move(classified));
    }
    EXPECT_GT(results[0].size(), 10000u);
    EXPECT_EQ(results[1], results[0]);
}

// With several threads the index is split into strips by X, whose bounds are
// the X of ends. Ends on a bound, snap squares and near-miss boxes reaching
// over one, zeros of both signs, every end at one X (all in one strip), and
// a pile that holds most ends (its strip packed in parts): matching and the
// report find the same ends as the single tree of one thread.
TEST(unjoined_ends, are_found_across_the_strips_of_the_index_with_any_number_of_threads) {
    using outcome = std::tuple<long, int, std::uint32_t, double, std::string>;
    struct layout {
        const char* name;
        std::function<void(classified_network&)> build;
    };
    const layout layouts[] = {
        {"roads across whole metres, gaps of 0 to 0.5 m at each",
         [](classified_network& net) {
             // Each row is a road of 1 m pieces; a piece's back falls short
             // of the next front by the row's gap, so every join lies on or
             // just before a whole metre, where strips part. In some rows the
             // layers alternate from piece to piece: the ends of a gap of
             // exactly the snap threshold clash.
             const float gaps[] = {0.0f, 0.125f, 0.25f, 0.5f};
             for (int row = 0; row < 400; ++row) {
                 const float y = 20.0f * static_cast<float>(row);
                 const float gap = gaps[row % 4];
                 const bool alternate = row % 8 == 1 || row % 8 == 2;
                 for (int c = 0; c < 12; ++c) {
                     const auto x = static_cast<float>(c);
                     net.add({x, y}, {x + 1.0f - gap, y},
                             alternate && c % 2 == 1 ? net.layer_b : net.layer_a);
                 }
             }
         }},
        {"ends at -0.0, 0.0 and on either side",
         [](classified_network& net) {
             for (int row = 0; row < 600; ++row) {
                 const float y = 2.0f * static_cast<float>(row);
                 net.add({-0.0f, y}, {-1.0f, y});
                 net.add({0.0f, y}, {row % 3 == 0 ? 0.25f : 1.0f, y + 0.5f},
                         row % 5 == 0 ? net.layer_b : net.layer_a);
             }
         }},
        {"every end at one X",
         [](classified_network& net) {
             std::mt19937 random(5);
             std::uniform_int_distribution<int> cell(0, 4000);
             for (int i = 0; i < 3000; ++i) {
                 net.add({7.0f, cell(random) * 0.25f}, {7.0f, cell(random) * 0.25f});
             }
         }},
        {"most ends on a pile at one point, of two layers, packed in several parts",
         [](classified_network& net) {
             std::mt19937 random(9);
             std::uniform_int_distribution<int> cell(0, 400);
             for (int i = 0; i < 4000; ++i) {
                 const bool piled = i % 4 != 0;
                 const world_point front =
                     piled ? world_point{30, 30} : world_point{cell(random) * 0.25f, 0.5f};
                 net.add(front, {30.0f + (piled ? 0.0f : 0.5f), 30.0f + cell(random) * 0.001f},
                         i % 3 == 0 ? net.layer_b : net.layer_a);
             }
         }},
    };
    // With a near-miss distance no larger than the snap threshold the
    // report's query is the snap square alone.
    for (const auto& [each, near_miss] :
         {std::pair{layouts[0], 5.0f}, std::pair{layouts[0], 0.25f}, std::pair{layouts[1], 5.0f},
          std::pair{layouts[1], 0.25f}, std::pair{layouts[2], 5.0f}, std::pair{layouts[3], 5.0f}}) {
        SCOPED_TRACE(::testing::Message() << each.name << ", near misses within " << near_miss);
        std::vector<std::vector<outcome>> results;
        for (const unsigned threads : {1u, 2u, 3u, 8u}) {
            classified_network net;
            each.build(net);
            std::unordered_map<const road_piece*, long> index_of;
            for (const road_piece& piece : net.network.pieces) {
                index_of.emplace(&piece, static_cast<long>(index_of.size()));
            }
            std::vector<outcome> found;
            for (const unjoined_end& end : net.classify(0.25f, near_miss, threads)) {
                found.emplace_back(index_of.at(end.end->piece), static_cast<int>(end.kind),
                                   end.ends_in_square, end.nearest_distance.value_or(-1.0),
                                   end.other != nullptr ? end.other->piece->rule->name : "");
            }
            // The linked ends, by piece and partner.
            for (const road_piece& piece : net.network.pieces) {
                for (const road_end* end : {&piece.front, &piece.back}) {
                    if (end->link != nullptr) {
                        found.emplace_back(index_of.at(&piece), end == &piece.back ? 1 : 0, 0,
                                           static_cast<double>(index_of.at(end->link->piece)),
                                           end->link == &end->link->piece->back ? "back" : "front");
                    }
                }
            }
            results.push_back(std::move(found));
        }
        ASSERT_GT(results[0].size(), 1000u);
        for (std::size_t i = 1; i < results.size(); ++i) {
            EXPECT_EQ(results[i], results[0]) << "run " << i;
        }
    }
}

} // namespace
} // namespace tarvane
