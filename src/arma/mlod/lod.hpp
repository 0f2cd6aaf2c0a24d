#pragma once

#include "arma/io/binary_reader.hpp"
#include "arma/mlod/face.hpp"
#include "arma/mlod/point.hpp"
#include "arma/mlod/selection.hpp"
#include "arma/mlod/sharp_edge.hpp"
#include "arma/mlod/uv.hpp"
#include "arma/mlod/vector3.hpp"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace arma::mlod {

// One level of detail of an editable P3D model, kept in full.
struct lod {
    float resolution = 0; // the block's last field; 0 until it has been read
    std::vector<point> points;
    std::vector<vector3> normals;
    std::vector<face> faces;
    std::vector<sharp_edge> sharp_edges;
    std::vector<float> mass;
    // Set identifier -> per face (in face order) its corners' coordinates.
    std::map<std::uint32_t, std::vector<std::vector<uv>>> uv_sets;
    std::map<std::string, selection> selections;
    std::map<std::string, std::string> properties;

    // Reads one level-of-detail block ("P3DM" header, tables, tag block,
    // resolution). Structural errors raise arma::format_exception.
    void read(binary_reader& reader);

    // Reads the tag block ("TAGG" up to and including "#EndOfFile#"); the
    // point and face tables must have been read, since tag sizes depend on
    // them. Leaves the reader at the resolution field.
    void read_tags(binary_reader& reader);
};

} // namespace arma::mlod
