#pragma once

#include "roads/geometry/centre_line.hpp"
#include "roads/geometry/points.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tarvane {

// Two named memory points across the road way, model-relative.
struct point_pair {
    bool present = false;
    model_point first;
    model_point second;
};

enum class road_element_kind : std::int32_t { main = 0, branch_ld_lh = 1, branch_ph_pd = 2 };

// A centre line along which a road piece is traced. The main element runs from
// the middle of the start pair to the middle of the end pair, straight or as an
// arc; a branch runs from a side-road mouth (`start`) to the middle of the piece.
struct road_element : model_centre_line {
    std::string name;
    road_element_kind kind = road_element_kind::main;
    // The pair across the road way where the element begins: LB/PB for the
    // main element, the side road's own pair for a branch. Placed, its two
    // points lie the road's width apart.
    point_pair start_pair;
};

// The road-piece template derived from one model file. Immutable once built;
// the pieces of the road network point at its elements.
struct road_model {
    std::string name;
    point_pair lb_pb;
    point_pair le_pe;
    point_pair ld_lh;
    point_pair ph_pd;
    std::vector<road_element> elements;
};

road_element make_main_element(const road_model& model);
// `pair` is `model.ld_lh` or `model.ph_pd` itself (not a copy): which of the
// two it is decides the element's kind.
road_element make_branch_element(const road_model& model, const point_pair& pair);

// Reads the P3D file at `path` and derives its road model; nothing when the
// model lacks the start or the end pair. Reader errors propagate.
std::optional<road_model> read_road_model(const std::filesystem::path& path,
                                          const std::string& name);

} // namespace tarvane
