#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace arma::mlod {

// A corner of a face, laid out as in the file.
struct face_vertex {
    std::uint32_t point_index = 0;  // into lod::points
    std::uint32_t normal_index = 0; // into lod::normals
    float u = 0;
    float v = 0;
};

static_assert(sizeof(face_vertex) == 16, "face vertices are read straight into vertex tables");

// A triangle or quad.
struct face {
    std::vector<face_vertex> vertices; // 3 or 4
    std::uint32_t flags = 0;           // kept, not interpreted
    std::string texture;
    std::string material;
};

} // namespace arma::mlod
