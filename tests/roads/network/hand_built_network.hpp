#pragma once

#include "config/job_settings.hpp"
#include "config/tag_rule.hpp"
#include "parallel/worker_pool.hpp"
#include "roads/library/model_library.hpp"
#include "roads/network/end_index.hpp"
#include "roads/network/road_network.hpp"

#include <cstdint>
#include <initializer_list>
#include <sstream>
#include <string>

namespace tarvane::testing {

// A road network assembled piece by piece, without world or model files, for
// the matching and chain tests. Every piece stands for a model whose rule is
// given directly.
struct hand_built_network {
    road_network network;
    model_library library{{}};
    tag_rule untagged{tag_kind::layer, "untagged", {}};
    tag_rule layer_a{tag_kind::layer, "a", {}};
    tag_rule layer_b{tag_kind::layer, "b", {}};
    tag_rule glue{tag_kind::glue, "", {}};
    road_element main_element{{}, "main", road_element_kind::main, {}};
    road_element branch_element{{}, "branch", road_element_kind::branch_ld_lh, {}};
    std::ostringstream log;

    road_piece& add(world_point front, world_point back, const tag_rule& rule) {
        return add_piece(front, back, rule, main_element);
    }
    road_piece& add(world_point front, world_point back) { return add(front, back, layer_a); }
    // A crossroad branch: only its front (the side-road mouth) is matchable;
    // its back lies at the crossroad's centre.
    road_piece& add_branch(world_point front, world_point back, const tag_rule& rule) {
        return add_piece(front, back, rule, branch_element);
    }

    void match(float snap_threshold, unsigned threads = 1) {
        job_settings settings;
        settings.snap_threshold = snap_threshold;
        parallel::worker_pool pool(threads);
        end_index index;
        build_end_index(network, index, pool, log);
        match_ends(network, index, settings, pool, log);
    }

private:
    road_piece& add_piece(world_point front, world_point back, const tag_rule& rule,
                          const road_element& element) {
        road_piece& piece = network.pieces.emplace_back();
        piece.element = &element;
        piece.rule = &rule;
        piece.front = {&piece, front, nullptr};
        piece.back = {&piece, back, nullptr};
        piece.two_ended = element.kind == road_element_kind::main;
        return piece;
    }
};

// Makes `pieces`, created one after the other, the pieces of one world
// record, as the loader places a crossroad's main piece and its branches.
inline void make_object(std::initializer_list<road_piece*> pieces) {
    std::uint8_t part = 0;
    for (road_piece* piece : pieces) {
        piece->object_part = part++;
    }
}

// Links two ends by hand, as matching would.
inline void link(road_end& a, road_end& b) {
    a.link = &b;
    b.link = &a;
}

} // namespace tarvane::testing
