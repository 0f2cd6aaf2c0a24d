/*
 * Checks which road piece ends match joins for a given threshold. Small networks placed by hand
 * each pin down one rule: the closed square around an end, the single-neighbour condition, the
 * visiting order, branches, layer names and odd thresholds. Larger random networks are then
 * compared with a brute-force matcher and across thread counts. The tests add pieces in a
 * deliberate order, call match once and inspect the link pointers; where two networks are
 * compared, links_of first turns those pointers into indices.
 */
#include "roads/network/hand_built_network.hpp"

#include <algorithm>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <unordered_map>
#include <vector>

namespace tarvane {
namespace {

using testing::hand_built_network;

struct gap_case {
    // Becomes the suffix of the generated test name, so it must be unique in its suite and hold
    // only letters, digits and underscores.
    const char* name;
    world_point facing; // where the second piece's front lies; the first piece ends at (10, 0)
    float threshold;
    bool linked;
};

class facing_ends : public ::testing::TestWithParam<gap_case> {};

TEST_P(facing_ends, are_linked_only_within_the_closed_snap_square) {
    const gap_case& c = GetParam();
    hand_built_network net;
    // The references are used after later add calls, so the container of pieces must not move its
    // elements when it grows; the links, being pointers to ends inside pieces, rely on the same.
    road_piece& first = net.add({0, 0}, {10, 0});
    // The second piece runs 10 further to the right, which keeps its back far outside the square
    // of each threshold used here.
    road_piece& second = net.add(c.facing, {c.facing.x + 10, c.facing.y});
    net.match(c.threshold);

    if (c.linked) {
        EXPECT_EQ(first.back.link, &second.front);
        EXPECT_EQ(second.front.link, &first.back);
    } else {
        EXPECT_EQ(first.back.link, nullptr);
        EXPECT_EQ(second.front.link, nullptr);
    }
    // The outer ends see nothing.
    EXPECT_EQ(first.front.link, nullptr);
    EXPECT_EQ(second.back.link, nullptr);
}

// The corner case shows that the reach is a square and not a circle: 0.9 off in both x and y is
// about 1.27 away, yet linked at threshold 1. A zero threshold shrinks the square to a point,
// which coinciding ends still share, while a negative one turns it inside out, so that an end does
// not even contain itself.
INSTANTIATE_TEST_SUITE_P(
    cases, facing_ends,
    ::testing::Values(gap_case{"half_apart", {10.5f, 0}, 1.0f, true},
                      gap_case{"one_and_a_half_apart", {11.5f, 0}, 1.0f, false},
                      gap_case{"exactly_t_apart_in_x", {11.0f, 0}, 1.0f, true},
                      gap_case{"exactly_t_apart_in_y", {10.0f, 1.0f}, 1.0f, true},
                      gap_case{"exactly_t_behind_in_both", {9.0f, -1.0f}, 1.0f, true},
                      gap_case{"just_beyond_t", {11.0001f, 0}, 1.0f, false},
                      gap_case{"square_corner_beyond_circle", {10.9f, 0.9f}, 1.0f, true},
                      gap_case{"zero_threshold_identical", {10.0f, 0}, 0.0f, true},
                      gap_case{"zero_threshold_apart", {10.001f, 0}, 0.0f, false},
                      gap_case{"negative_threshold_identical", {10.0f, 0}, -1.0f, false},
                      gap_case{"negative_threshold_apart", {10.5f, 0}, -1.0f, false}),
    [](const ::testing::TestParamInfo<gap_case>& info) { return info.param.name; });

TEST(matching, three_ends_in_one_point_stay_free) {
    hand_built_network net;
    road_piece& a = net.add({-10, 0}, {0, 0});
    road_piece& b = net.add({0, 0}, {10, 0});
    // Half a unit from the shared point, this front is within reach of the other two ends, so each
    // of the three queries finds three ends instead of a pair.
    road_piece& c = net.add({0, 0.5f}, {0, 10});
    net.match(1.0f);

    for (const road_piece* piece : {&a, &b, &c}) {
        EXPECT_EQ(piece->front.link, nullptr);
        EXPECT_EQ(piece->back.link, nullptr);
    }
}

TEST(matching, an_end_whose_single_candidate_is_taken_stays_free) {
    // first.back sees only second.front, which sees both its neighbours and
    // therefore links nothing itself; the pieces are visited in creation
    // order, so first.back takes second.front and third.front is left over.
    hand_built_network net;
    // The three ends lie at x = 0, 0.8 and 1.6: neighbours are 0.8 apart and within the threshold
    // of 1, the outer two are 1.6 apart and do not see each other.
    road_piece& first = net.add({-10, 0}, {0, 0});
    road_piece& second = net.add({0.8f, 0}, {0.8f, 10});
    road_piece& third = net.add({1.6f, 0}, {11.6f, 0});
    net.match(1.0f);

    EXPECT_EQ(first.back.link, &second.front);
    EXPECT_EQ(second.front.link, &first.back);
    EXPECT_EQ(third.front.link, nullptr);
}

TEST(matching, creation_order_decides_which_neighbour_is_linked) {
    hand_built_network net;
    // Same geometry as the test above with the creation order reversed: third.front is queried
    // first and takes second.front, so first.back later finds its only candidate linked.
    road_piece& third = net.add({1.6f, 0}, {11.6f, 0});
    road_piece& second = net.add({0.8f, 0}, {0.8f, 10});
    road_piece& first = net.add({-10, 0}, {0, 0});
    net.match(1.0f);

    EXPECT_EQ(third.front.link, &second.front);
    EXPECT_EQ(second.front.link, &third.front);
    EXPECT_EQ(first.back.link, nullptr);
}

TEST(matching, front_is_matched_before_back) {
    // Both ends of the piece have the same single candidate; the front,
    // queried first, takes it.
    hand_built_network net;
    road_piece& piece = net.add({0, 0}, {1.6f, 0});
    // This front is 0.8 in x and 0.9 in y from both ends of the other piece, which are themselves
    // 1.6 apart and so out of each other's reach.
    road_piece& between = net.add({0.8f, 0.9f}, {0.8f, 20});
    net.match(1.0f);

    EXPECT_EQ(piece.front.link, &between.front);
    EXPECT_EQ(between.front.link, &piece.front);
    EXPECT_EQ(piece.back.link, nullptr);
}

TEST(matching, a_piece_with_both_ends_close_is_linked_to_itself) {
    hand_built_network net;
    // The two ends found are the piece's own, 0.5 apart; nothing requires a link to lead to
    // another piece.
    road_piece& piece = net.add({0, 0}, {0.5f, 0});
    net.match(1.0f);

    EXPECT_EQ(piece.front.link, &piece.back);
    EXPECT_EQ(piece.back.link, &piece.front);
}

TEST(matching, branch_pieces_match_at_their_outer_end_only) {
    hand_built_network net;
    road_piece& branch = net.add_branch({0, 10}, {0, 0}, net.layer_a);
    // Its front coincides with the back of the branch. Staying free shows that a branch's back is
    // not offered as a candidate, rather than merely not querying for itself.
    road_piece& at_centre = net.add({0, 0}, {-10, 0});
    road_piece& at_mouth = net.add({0, 10.5f}, {0, 20});
    net.match(1.0f);

    EXPECT_EQ(branch.front.link, &at_mouth.front);
    EXPECT_EQ(branch.back.link, nullptr);
    EXPECT_EQ(at_centre.front.link, nullptr);
}

struct layer_case {
    const char* name;
    // A pointer to member, because each test builds its own network and the rule has to be taken
    // from that one.
    const tag_rule tarvane::testing::hand_built_network::*first;
    const tag_rule tarvane::testing::hand_built_network::*second;
    bool linked;
};

class layers : public ::testing::TestWithParam<layer_case> {};

TEST_P(layers, join_unless_both_are_layers_of_different_names) {
    const layer_case& c = GetParam();
    hand_built_network net;
    road_piece& first = net.add({0, 0}, {10, 0}, net.*c.first);
    road_piece& second = net.add({10, 0}, {20, 0}, net.*c.second);
    net.match(1.0f);

    EXPECT_EQ(first.back.link, c.linked ? &second.front : nullptr);
    EXPECT_EQ(second.front.link, c.linked ? &first.back : nullptr);
}

// Glue joins a layer on either side as well as other glue. The untagged rule does not act like
// glue: it refuses layer a just as a layer of another name would.
INSTANTIATE_TEST_SUITE_P(
    cases, layers,
    ::testing::Values(
        layer_case{"same_layer", &hand_built_network::layer_a, &hand_built_network::layer_a, true},
        layer_case{"other_layer", &hand_built_network::layer_a, &hand_built_network::layer_b,
                   false},
        layer_case{"layer_then_glue", &hand_built_network::layer_a, &hand_built_network::glue,
                   true},
        layer_case{"glue_then_layer", &hand_built_network::glue, &hand_built_network::layer_b,
                   true},
        layer_case{"glue_and_glue", &hand_built_network::glue, &hand_built_network::glue, true},
        layer_case{"untagged_and_layer", &hand_built_network::untagged,
                   &hand_built_network::layer_a, false}),
    [](const ::testing::TestParamInfo<layer_case>& info) { return info.param.name; });

TEST(matching, layers_of_one_name_from_different_rules_join) {
    hand_built_network net;
    // A separate rule object with the same name as layer_a, so the match must compare names and
    // not addresses.
    const tag_rule other_a{tag_kind::layer, "a", {}};
    road_piece& first = net.add({0, 0}, {10, 0}, net.layer_a);
    road_piece& second = net.add({10, 0}, {20, 0}, other_a);
    net.match(1.0f);

    EXPECT_EQ(first.back.link, &second.front);
}

TEST(matching, ends_with_a_nan_coordinate_stay_free_and_harm_nothing) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    hand_built_network net;
    // The back shares x = 10 with the two ends that must link. If its NaN y were let through, it
    // would be a third end there and block the link.
    road_piece& broken = net.add({nan, 0}, {10, nan});
    road_piece& first = net.add({0, 0}, {10, 0});
    road_piece& second = net.add({10, 0}, {20, 0});
    net.match(1.0f);

    EXPECT_EQ(broken.front.link, nullptr);
    EXPECT_EQ(broken.back.link, nullptr);
    EXPECT_EQ(first.back.link, &second.front);
    EXPECT_EQ(first.front.link, nullptr);
}

TEST(matching, a_nan_or_infinite_threshold_links_nothing_it_cannot_decide) {
    // Every comparison with a NaN bound is false, so that square holds no end at all; the infinite
    // one fails for the opposite reason, by holding too many.
    for (const float threshold :
         {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        hand_built_network net;
        road_piece& first = net.add({0, 0}, {10, 0});
        road_piece& second = net.add({10, 0}, {20, 0});
        net.match(threshold);
        // An infinite square holds all four ends: a junction.
        EXPECT_EQ(first.back.link, nullptr) << threshold;
        EXPECT_EQ(second.front.link, nullptr) << threshold;
    }
}

// The matching rules applied by comparing every pair of ends: a reference for
// crowded random networks, where ends coincide, nearly coincide and cluster.
void match_by_brute_force(road_network& network, float t) {
    // Backs of branches are left out here, so they are neither candidates nor counted towards a
    // junction.
    std::vector<road_end*> indexed;
    for (road_piece& piece : network.pieces) {
        indexed.push_back(&piece.front);
        if (piece.two_ended) {
            indexed.push_back(&piece.back);
        }
    }
    const auto match = [&](road_end& e) {
        if (e.link != nullptr) {
            return;
        }
        const float x = e.position.x;
        const float y = e.position.y;
        std::vector<road_end*> found;
        for (road_end* p : indexed) {
            // Both borders belong to the square: x = 10 with t = 1 accepts 9 to 11 inclusive. A
            // NaN in any operand makes the test false and drops the end.
            if (x - t <= p->position.x && p->position.x <= t + x && y - t <= p->position.y &&
                p->position.y <= t + y) {
                found.push_back(p);
            }
        }
        // The querying end finds itself too, so two hits mean exactly one neighbour. Fewer is a
        // loose end, more is a junction, and a neighbour already linked is not taken away from its
        // partner.
        if (found.size() != 2 || found[0]->link != nullptr || found[1]->link != nullptr) {
            return;
        }
        const tag_rule& a = *found[0]->piece->rule;
        const tag_rule& b = *found[1]->piece->rule;
        // Names matter only between two layers; if either side is of another kind, the pair joins
        // whatever it is called.
        if (a.kind == tag_kind::layer && b.kind == tag_kind::layer && a.name != b.name) {
            return;
        }
        // Both directions are set together, which keeps links symmetric and makes the later query
        // from the partner return at once.
        found[0]->link = found[1];
        found[1]->link = found[0];
    };
    // The result is greedy and depends on this order, pieces as created and front before back, so
    // it must stay the order that the tests above demand of match.
    for (road_piece& piece : network.pieces) {
        match(piece.front);
        if (piece.two_ended) {
            match(piece.back);
        }
    }
}

// Links as (piece index, end) pairs, comparable across two networks.
std::vector<std::pair<long, int>> links_of(const road_network& network) {
    std::unordered_map<const road_piece*, long> index;
    for (const road_piece& piece : network.pieces) {
        // The size is read before the insertion, so the first piece gets 0, the second 1 and so
        // on.
        index.emplace(&piece, static_cast<long>(index.size()));
    }
    const auto index_of = [&](const road_end* end) -> std::pair<long, int> {
        if (end == nullptr) {
            return {-1, 0};
        }
        const auto found = index.find(end->piece);
        if (found == index.end()) {
            // A link to a piece outside this network gets its own mark, so it is counted neither
            // as free (-1) nor as linked (0 and up).
            return {-2, 0};
        }
        return {found->second, end == &end->piece->front ? 0 : 1};
    };
    std::vector<std::pair<long, int>> links;
    // Two entries per piece, front then back, branches included. Two pieces joined back to front
    // give {-1, 0}, {1, 0}, {0, 1}, {-1, 0}.
    for (const road_piece& piece : network.pieces) {
        links.push_back(index_of(piece.front.link));
        links.push_back(index_of(piece.back.link));
    }
    return links;
}

TEST(matching, agrees_with_comparing_all_pairs_on_crowded_random_networks) {
    long linked = 0;
    long free = 0;
    for (unsigned seed = 1; seed <= 40; ++seed) {
        hand_built_network fast;
        hand_built_network reference;
        std::mt19937 random(seed);
        // Positions on a grid of quarter units, so that ends coincide or lie
        // exactly t apart often.
        std::uniform_int_distribution<int> cell(0, 40);
        std::uniform_int_distribution<int> kind(0, 9);
        const auto position = [&] {
            return world_point{cell(random) * 0.25f, cell(random) * 0.25f};
        };
        for (int i = 0; i < 150; ++i) {
            // All random draws for a piece happen before the inner loop, so both networks receive
            // identical pieces; only the rule is looked up in each network separately.
            const world_point front = position();
            const world_point back = position();
            const int k = kind(random);
            for (hand_built_network* net : {&fast, &reference}) {
                // Of the ten kinds, 0 to 3 are layer a, 4 to 6 layer b and 7 to 9 glue, with 9
                // also being a branch.
                const tag_rule& rule = k < 4 ? net->layer_a : k < 7 ? net->layer_b : net->glue;
                if (k == 9) {
                    net->add_branch(front, back, rule);
                } else {
                    net->add(front, back, rule);
                }
            }
        }
        // Cycles through 0.25, 0.5, 0.75 and 0: seed 5 gives 0.25, seed 8 gives 0. Like the
        // quarter grid, these are exact in binary, so ends exactly t apart are not lost to
        // rounding.
        const float t = seed % 4 == 0 ? 0.0f : 0.25f * static_cast<float>(seed % 4);
        fast.match(t);
        match_by_brute_force(reference.network, t);
        const auto links = links_of(fast.network);
        EXPECT_EQ(links, links_of(reference.network)) << "seed " << seed;
        // Counts ends, not links: each link adds two.
        linked += std::count_if(links.begin(), links.end(), [](auto l) { return l.first >= 0; });
        free += std::count_if(links.begin(), links.end(), [](auto l) { return l.first == -1; });
    }
    // The networks are crowded enough to exercise both outcomes.
    EXPECT_GT(linked, 500);
    EXPECT_GT(free, 500);
}

// Many batches of pieces, piled up and crowded: the queries run ahead on
// several threads, the decisions stay those of one thread.
TEST(matching, links_the_same_ends_with_any_number_of_threads) {
    std::vector<std::vector<std::pair<long, int>>> results;
    for (const unsigned threads : {1u, 2u, 7u}) {
        hand_built_network net;
        // Seeded anew for each thread count, so all three networks are built from the same
        // sequence of draws.
        std::mt19937 random(7);
        std::uniform_int_distribution<int> cell(0, 400);
        std::uniform_int_distribution<int> kind(0, 19);
        const auto position = [&] {
            return world_point{cell(random) * 0.25f, cell(random) * 0.25f};
        };
        for (int i = 0; i < 30000; ++i) {
            const int k = kind(random);
            // Every twentieth piece lies on a pile at one point.
            const world_point front = k == 19 ? world_point{50, 50} : position();
            const world_point back = position();
            const tag_rule& rule = k < 8 ? net.layer_a : k < 14 ? net.layer_b : net.glue;
            if (k == 18) {
                net.add_branch(front, back, rule);
            } else {
                net.add(front, back, rule);
            }
        }
        net.match(0.25f, threads);
        results.push_back(links_of(net.network));
    }
    EXPECT_EQ(results[1], results[0]);
    EXPECT_EQ(results[2], results[0]);
    // Three results without links would also be equal; this makes sure that there was something to
    // disagree about.
    EXPECT_GT(
        std::count_if(results[0].begin(), results[0].end(), [](auto l) { return l.first >= 0; }),
        5000);
}

TEST(matching, prints_both_progress_lines_and_counts_pieces) {
    hand_built_network net;
    net.add({0, 0}, {10, 0});
    net.add_branch({0, 10}, {0, 0}, net.glue);
    net.add({10, 0}, {20, 0});
    net.match(1.0f);

    // The whole log is compared, so any further output fails the test. The branch counts as one
    // piece like the others.
    EXPECT_EQ(net.log.str(), "Building a spatial index of road pieces.\n"
                             "Matching 3 road pieces.\n");
}

TEST(matching, an_empty_network_counts_zero_pieces) {
    hand_built_network net;
    net.match(1.0f);
    // Both lines appear even when there is nothing to match.
    EXPECT_EQ(net.log.str(), "Building a spatial index of road pieces.\n"
                             "Matching 0 road pieces.\n");
}

TEST(matching, leaves_no_piece_pending) {
    hand_built_network net;
    net.add({0, 0}, {10, 0});
    net.add({10, 0}, {20, 0});
    net.match(1.0f);
    // Each of the two pieces has one linked and one free end, so the pending state must be cleared
    // after a successful match as well.
    for (const road_piece& piece : net.network.pieces) {
        EXPECT_FALSE(piece.pending.is_linked());
    }
}

} // namespace
} // namespace tarvane
