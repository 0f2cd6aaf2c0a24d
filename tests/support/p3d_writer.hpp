#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

// Writers for editable P3D model files ("MLOD"), built from a description in
// which every header field can be overridden to produce malformed files.
//
//   file:  signature(4) version(u32) lod count(u32) lods... [trailing]
//   lod:   magic(4) header size, version, P, N, F, flags (u32 each)
//          P points (x y z f32, flags u32), N normals (x y z f32)
//          F faces: vertex count(u32), 4 slots (point u32, normal u32, u v f32),
//                   flags(u32), texture\0, material\0
//          "TAGG", tags: active(u8) name\0 data size(u32) data, ..., "#EndOfFile#"
//          resolution(f32)
namespace tarvane::testing {

using p3d_xyz = std::array<float, 3>;

struct p3d_point {
    float x = 0, y = 0, z = 0;
    std::uint32_t flags = 0;
};

struct p3d_normal {
    float x = 0, y = 0, z = 0;
};

struct p3d_face_vertex {
    std::uint32_t point = 0;
    std::uint32_t normal = 0;
    float u = 0, v = 0;
};

struct p3d_face {
    std::uint32_t vertex_count = 3;         // written as given (3 and 4 are valid)
    std::array<p3d_face_vertex, 4> slots{}; // all four slots are always written
    std::uint32_t flags = 0;
    std::string texture;
    std::string material;
};

// A named selection (any name that is not "#...#"). Weight vectors shorter
// than the lod's point or face count are padded with zeros when written
// unless `fit_to_lod` is false; longer vectors are written as they are (a
// size mismatch, for error cases).
struct p3d_selection_tag {
    std::string name;
    std::vector<std::uint8_t> point_weights;
    std::vector<std::uint8_t> face_weights;
    bool fit_to_lod = true;
};

// "#Property#": name and value each written as a 64-byte zero-padded field.
struct p3d_property_tag {
    std::string name;
    std::string value;
};

// "#SharpEdges#": pairs of point indices.
struct p3d_sharp_edges_tag {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> edges;
};

// "#Mass#": one float per element.
struct p3d_mass_tag {
    std::vector<float> masses;
};

// "#UVSet#": the set identifier, then per face its (u, v) pairs, written as
// given (the reader expects as many pairs per face as the face has vertices).
struct p3d_uv_set_tag {
    std::uint32_t id = 0;
    std::vector<std::vector<std::pair<float, float>>> faces;
};

// Any tag written byte for byte: for malformed cases and special names.
struct p3d_raw_tag {
    std::uint8_t active = 1;
    std::string name;
    std::string data;
    std::optional<std::uint32_t> data_size; // written instead of data.size()
};

using p3d_tag = std::variant<p3d_selection_tag, p3d_property_tag, p3d_sharp_edges_tag, p3d_mass_tag,
                             p3d_uv_set_tag, p3d_raw_tag>;

struct p3d_lod {
    float resolution = 0.0f;
    std::vector<p3d_point> points;
    std::vector<p3d_normal> normals;
    std::vector<p3d_face> faces;
    std::vector<p3d_tag> tags; // written in this order

    // Overrides for error cases.
    std::string magic = "P3DM";
    std::uint32_t header_size = 28;
    std::uint32_t version = 256;
    std::optional<std::uint32_t> point_count;  // instead of points.size()
    std::optional<std::uint32_t> normal_count; // instead of normals.size()
    std::optional<std::uint32_t> face_count;   // instead of faces.size()
    std::uint32_t flags = 0;
    std::string tag_marker = "TAGG";
    bool end_of_file_tag = true; // append the "#EndOfFile#" tag (size 0)
};

struct p3d_model {
    std::string signature = "MLOD";
    std::uint32_t version = 257;
    std::optional<std::uint32_t> lod_count; // instead of lods.size()
    std::vector<p3d_lod> lods;
    std::string trailing; // raw bytes after the last lod
};

// Resolution of the Memory level of detail.
inline constexpr float memory_resolution = 1e15f;

std::string p3d_file_bytes(const p3d_model& model);
std::string p3d_lod_bytes(const p3d_lod& lod);

// A selection holding exactly the given point indices (weight 1 each).
p3d_selection_tag point_selection(std::string name, const std::vector<std::uint32_t>& points);

// Appends a point at (x, y, z) to the lod and a selection `name` holding only
// that point. Selections added before remain valid (their weights are padded).
void add_memory_point(p3d_lod& lod, const std::string& name, const p3d_xyz& position);

// A Memory lod (resolution 1e15) with one single-point selection per entry,
// points in name order.
p3d_lod memory_lod(const std::map<std::string, p3d_xyz>& memory_points);

// A road model: the Memory lod of `memory_points` plus `extra_lods` (which
// may hold points that widen the bounding box), written in the order
// extra lods first, then Memory.
p3d_model road_model_p3d(const std::map<std::string, p3d_xyz>& memory_points,
                         std::vector<p3d_lod> extra_lods = {});

// A lod of `resolution` holding the given points and nothing else.
p3d_lod points_lod(float resolution, const std::vector<p3d_xyz>& points);

} // namespace tarvane::testing
