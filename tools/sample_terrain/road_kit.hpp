#pragma once

#include "roads/geometry/points.hpp"
#include "support/p3d_writer.hpp"

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace tarvane::sample {

// The ends of a road model as a job derives them from its memory points,
// relative to the centre of the model's bounding box.
struct piece_ends {
    model_point start;               // main element start: middle of LB/PB
    model_point end;                 // main element end: middle of LE/PE
    std::vector<model_point> mouths; // branch starts: LD/LH first, then PH/PD
    model_point chord_middle;        // where every branch of the model ends
};

// One model of the sample terrain's kit.
struct kit_model {
    std::string name;      // as the world file writes it, with backslashes
    std::string disk_path; // below its search-path root, letter case as on disk; empty: no file
    int root = 0;          // index of the search-path entry that holds it
    testing::p3d_model file;
    bool road = false; // both the start and the end pair are present
    piece_ends ends;
    double turn = 0.0;               // heading change along the piece, compass degrees
    std::vector<double> mouth_turns; // outward heading of each mouth relative to the piece
};

// Derives the piece ends of a model file exactly as the job does: bounding box
// over all points of all levels of detail, single-point selections of the
// Memory level of detail, and the same 32-bit float operations in the same order.
piece_ends derive_piece_ends(const testing::p3d_model& file, bool& has_road_points);

// The road models of the sample terrain: straight pieces, left and right arcs,
// T and X crossroads, a glue joint, a road decal, a bridge piece, a model
// without road points, and two names with no file of their own (one aliased,
// one missing).
class road_kit {
public:
    road_kit();

    // The model under a short key such as "asf_25", "dirt_arc_45_l" or "kr_x".
    const kit_model& operator[](const std::string& key) const;

    // Writes every model that has a file below the search-path roots.
    void write(const std::vector<std::filesystem::path>& roots) const;

    // Number of search-path roots the kit spreads its files over.
    static constexpr int root_count = 2;

private:
    void add(std::string key, kit_model model);

    std::map<std::string, kit_model> models_;
};

} // namespace tarvane::sample
