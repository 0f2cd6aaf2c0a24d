/*
 * Hand-built networks are turned into chains and checked against the expected ends, piece order
 * and tag rule. Links are set directly or found by matching nearby ends, and either way they must
 * exist before assemble_chains runs, because chains follow links and not positions. The expected
 * order comes from creation order: the earliest piece not yet in a chain starts one and keeps its
 * front-to-back direction, and its neighbours on both sides are turned to fit. Pieces, ends and
 * rules are compared by address, so equal contents in another object would not pass.
 */
#include "roads/network/chain_assembly.hpp"
#include "roads/network/hand_built_network.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

namespace tarvane {
namespace {

using testing::hand_built_network;
using testing::link;

using visit = std::pair<const road_piece*, bool>; // piece, reversed

std::vector<visit> pieces_of(const road_chain& chain) {
    std::vector<visit> visits;
    // The callback gets a reference to the piece held by the network, so taking its address
    // identifies the piece. The pointers are usable only while that network lives.
    for_each_piece(chain, [&](const road_piece& piece, bool reversed) {
        visits.emplace_back(&piece, reversed);
    });
    return visits;
}

TEST(chain_assembly, the_earliest_piece_runs_front_to_back_between_its_neighbours) {
    hand_built_network net;
    // The reference is kept while more pieces are added, and links store addresses of ends inside
    // pieces. Both need a piece container that does not move its elements when it grows.
    road_piece& a = net.add({0, 0}, {10, 0});
    road_piece& b = net.add({10, 0}, {20, 0});
    road_piece& c = net.add({-10, 0}, {0, 0});
    link(a.back, b.front);
    // c was created last but must come first: its back meets the front of a, so it lies on the
    // head side.
    link(a.front, c.back);
    assemble_chains(net.network);

    // A fatal check, since indexing an empty chain list below would be undefined behaviour.
    ASSERT_EQ(net.network.chains.size(), 1u);
    const road_chain& chain = net.network.chains[0];
    EXPECT_EQ(chain.head, &c.front);
    EXPECT_EQ(chain.tail, &b.back);
    EXPECT_THAT(pieces_of(chain),
                ::testing::ElementsAre(visit{&c, false}, visit{&a, false}, visit{&b, false}));
    EXPECT_EQ(chain.pieces, 3u);
}

TEST(chain_assembly, pieces_entered_at_their_back_are_walked_reversed) {
    hand_built_network net;
    road_piece& a = net.add({0, 0}, {10, 0});
    road_piece& b = net.add({20, 0}, {10, 0});
    road_piece& c = net.add({0, 0}, {-10, 0});
    // Walking out of a.back enters b at its back and leaves at its front, which makes b.front the
    // tail. On the other side c touches a with its front, so its free back is the head.
    link(a.back, b.back);
    link(a.front, c.front);
    assemble_chains(net.network);

    ASSERT_EQ(net.network.chains.size(), 1u);
    const road_chain& chain = net.network.chains[0];
    EXPECT_EQ(chain.head, &c.back);
    EXPECT_EQ(chain.tail, &b.front);
    EXPECT_THAT(pieces_of(chain),
                ::testing::ElementsAre(visit{&c, true}, visit{&a, false}, visit{&b, true}));
}

TEST(chain_assembly, a_ring_is_one_chain_from_the_first_piece_front_round_to_it) {
    hand_built_network net;
    road_piece& a = net.add({0, 0}, {10, 0});
    road_piece& b = net.add({10, 0}, {10, 10});
    road_piece& c = net.add({10, 10}, {0, 10});
    road_piece& d = net.add({0, 10}, {0, 0});
    link(a.back, b.front);
    link(b.back, c.front);
    link(c.back, d.front);
    // Closes the ring, leaving no free end to begin or stop at. Head and tail are then two ends
    // linked to each other, so a null link cannot serve as the stopping test here.
    link(d.back, a.front);
    assemble_chains(net.network);

    ASSERT_EQ(net.network.chains.size(), 1u);
    const road_chain& chain = net.network.chains[0];
    EXPECT_EQ(chain.head, &a.front);
    EXPECT_EQ(chain.tail, &d.back);
    EXPECT_THAT(pieces_of(chain), ::testing::ElementsAre(visit{&a, false}, visit{&b, false},
                                                         visit{&c, false}, visit{&d, false}));
}

TEST(chain_assembly, a_ring_found_from_a_middle_piece_starts_there) {
    hand_built_network net;
    // Created first, so the ring opens here: out of b.back into c.back, out of c.front into
    // a.front, and a.back leads to b.front again, where the walk stops.
    road_piece& b = net.add({10, 0}, {10, 10});
    road_piece& a = net.add({0, 0}, {10, 0});
    road_piece& c = net.add({0, 0}, {10, 10}); // walked reversed
    link(a.back, b.front);
    link(b.back, c.back);
    link(c.front, a.front);
    assemble_chains(net.network);

    ASSERT_EQ(net.network.chains.size(), 1u);
    EXPECT_THAT(pieces_of(net.network.chains[0]),
                ::testing::ElementsAre(visit{&b, false}, visit{&c, true}, visit{&a, false}));
    EXPECT_EQ(net.network.chains[0].head, &b.front);
    EXPECT_EQ(net.network.chains[0].tail, &a.back);
}

TEST(chain_assembly, a_self_linked_piece_is_a_ring_of_one) {
    hand_built_network net;
    road_piece& piece = net.add({0, 0}, {0.5f, 0});
    // Each end now points to the other end of the same piece. A walk must notice that it is back
    // at its start after one piece, or it would never end.
    link(piece.front, piece.back);
    assemble_chains(net.network);

    ASSERT_EQ(net.network.chains.size(), 1u);
    EXPECT_EQ(net.network.chains[0].head, &piece.front);
    EXPECT_EQ(net.network.chains[0].tail, &piece.back);
    EXPECT_THAT(pieces_of(net.network.chains[0]), ::testing::ElementsAre(visit{&piece, false}));
}

TEST(chain_assembly, isolated_pieces_are_chains_of_their_own_in_creation_order) {
    hand_built_network net;
    road_piece& first = net.add({0, 0}, {10, 0});
    road_piece& second = net.add({50, 0}, {60, 0});
    // The gaps between these pieces do not matter, as matching is not run. The one link makes the
    // last two pieces a single chain, so four pieces give three chains.
    road_piece& joined = net.add({20, 0}, {30, 0});
    road_piece& third = net.add({30, 0}, {40, 0});
    link(joined.back, third.front);
    assemble_chains(net.network);

    ASSERT_EQ(net.network.chains.size(), 3u);
    EXPECT_EQ(net.network.chains[0].head, &first.front);
    EXPECT_EQ(net.network.chains[0].tail, &first.back);
    EXPECT_EQ(net.network.chains[1].head, &second.front);
    EXPECT_EQ(net.network.chains[1].tail, &second.back);
    EXPECT_EQ(net.network.chains[2].head, &joined.front);
    EXPECT_EQ(net.network.chains[2].tail, &third.back);
    // Each chain counts its pieces.
    EXPECT_EQ(net.network.chains[0].pieces, 1u);
    EXPECT_EQ(net.network.chains[1].pieces, 1u);
    EXPECT_EQ(net.network.chains[2].pieces, 2u);
}

TEST(chain_assembly, crossroad_branches_end_their_chains_at_its_centre) {
    hand_built_network net;
    // The crossroad: a main piece from west to east and two branches from
    // mouths north and south to the centre.
    road_piece& main = net.add({-5, 0}, {5, 0});
    // Created second, so it starts the second chain and runs from its mouth to the centre. The
    // piece up also has its front at (0, 5), so it precedes north and is walked reversed, from (0,
    // 15).
    road_piece& north = net.add_branch({0, 5}, {0, 0}, net.layer_a);
    road_piece& south = net.add_branch({0, -5}, {0, 0}, net.layer_a);
    road_piece& west = net.add({-15, 0}, {-5, 0});
    road_piece& east = net.add({5, 0}, {15, 0});
    road_piece& up = net.add({0, 5}, {0, 15});
    road_piece& down = net.add({0, -15}, {0, -5});
    // Ends meant to join coincide, while other matchable ends lie more than 7 apart, so a
    // threshold of 1 adds no other link. Both branch backs lie at (0, 0) but must stay unlinked.
    net.match(1.0f);
    assemble_chains(net.network);

    ASSERT_EQ(net.network.chains.size(), 3u);
    const road_chain& through = net.network.chains[0];
    EXPECT_EQ(through.head, &west.front);
    EXPECT_EQ(through.tail, &east.back);
    EXPECT_THAT(pieces_of(through), ::testing::ElementsAre(visit{&west, false}, visit{&main, false},
                                                           visit{&east, false}));
    const road_chain& to_north = net.network.chains[1];
    EXPECT_EQ(to_north.head, &up.back);
    EXPECT_EQ(to_north.tail, &north.back);
    EXPECT_THAT(pieces_of(to_north),
                ::testing::ElementsAre(visit{&up, true}, visit{&north, false}));
    const road_chain& to_south = net.network.chains[2];
    EXPECT_EQ(to_south.head, &down.front);
    EXPECT_EQ(to_south.tail, &south.back);
    EXPECT_THAT(pieces_of(to_south),
                ::testing::ElementsAre(visit{&down, false}, visit{&south, false}));
}

TEST(chain_assembly, changes_no_link_and_leaves_no_piece_pending) {
    hand_built_network net;
    road_piece& a = net.add({0, 0}, {10, 0});
    road_piece& b = net.add({10, 0}, {20, 0});
    // An isolated piece, so the pending check below also covers a chain of one.
    net.add({30, 0}, {40, 0});
    link(a.back, b.front);
    assemble_chains(net.network);

    EXPECT_EQ(a.back.link, &b.front);
    EXPECT_EQ(b.front.link, &a.back);
    EXPECT_EQ(a.front.link, nullptr);
    // Pieces must have left the pending list by the time assembly returns, whether they started a
    // chain or were reached through a link.
    for (const road_piece& piece : net.network.pieces) {
        EXPECT_FALSE(piece.pending.is_linked());
    }
}

TEST(chain_assembly, an_empty_network_has_no_chain) {
    hand_built_network net;
    assemble_chains(net.network);
    EXPECT_TRUE(net.network.chains.empty());
}

TEST(chain_tag, a_chain_of_glue_only_takes_the_untagged_rule) {
    hand_built_network net;
    road_piece& a = net.add({0, 0}, {10, 0}, net.glue);
    road_piece& b = net.add({10, 0}, {20, 0}, net.glue);
    link(a.back, b.front);
    assemble_chains(net.network);

    ASSERT_EQ(net.network.chains.size(), 1u);
    // With no layer piece to decide, the result must be the very fallback object passed in, not
    // the glue rule.
    EXPECT_EQ(&chain_tag(net.network.chains[0], net.untagged), &net.untagged);
}

TEST(chain_tag, the_first_layer_piece_from_the_head_decides) {
    // layer a -- glue -- layer b, the layer b piece pointing back at the glue.
    // Whichever layer piece comes first in creation order starts the chain
    // and so lies at its head side.
    for (const bool a_first : {true, false}) {
        // Built anew for each creation order, so no piece or link carries over from the previous
        // round.
        hand_built_network net;
        road_piece* a = nullptr;
        road_piece* b = nullptr;
        if (a_first) {
            a = &net.add({0, 0}, {10, 0}, net.layer_a);
        } else {
            b = &net.add({30, 0}, {20, 0}, net.layer_b);
        }
        road_piece& glue = net.add({10, 0}, {20, 0}, net.glue);
        if (a_first) {
            b = &net.add({30, 0}, {20, 0}, net.layer_b);
        } else {
            a = &net.add({0, 0}, {10, 0}, net.layer_a);
        }
        // The glue's ends coincide with a.back at (10, 0) and b.back at (20, 0), so the links are
        // the same in both rounds and only creation order differs.
        net.match(1.0f);
        assemble_chains(net.network);

        ASSERT_EQ(net.network.chains.size(), 1u);
        EXPECT_EQ(glue.front.link, &a->back);
        EXPECT_EQ(glue.back.link, &b->back);
        // Both operands are lvalues of one type, so the reference binds to the rule inside net and
        // not to a copy, which the address comparison needs. With b first the walk is b, glue
        // reversed, a reversed, so layer b is met first.
        const tag_rule& expected = a_first ? net.layer_a : net.layer_b;
        EXPECT_EQ(&chain_tag(net.network.chains[0], net.untagged), &expected)
            << "a first: " << a_first;
    }
}

} // namespace
} // namespace tarvane
