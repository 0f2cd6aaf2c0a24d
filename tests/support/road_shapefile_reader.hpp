#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace tarvane::testing {

// One record of a road shapefile: its line shape and its attributes.
struct road_record {
    std::vector<std::pair<double, double>> vertices;
    int record_id = 0; // "__ID"
    int layer_id = 0;  // "ID"
    int order = 0;     // "ORDER"
    std::string layer; // "__LAYER"
};

// Reads `base` .shp, .shx and .dbf through shapelib. Throws std::runtime_error
// when they cannot be opened, hold anything but single-part lines, or do not
// hold one attribute record per shape.
std::vector<road_record> read_roads(const std::filesystem::path& base);

} // namespace tarvane::testing
