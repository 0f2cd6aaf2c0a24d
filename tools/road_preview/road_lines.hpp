#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tarvane::preview {

struct map_point {
    double x = 0.0;
    double y = 0.0;
};

// One part of one shape of a road shapefile, with its record's layer.
struct road_line {
    std::string layer;
    std::vector<map_point> points;
};

// Every line of a road shapefile (.shp with its .dbf), in record order; the
// layer comes from the "__LAYER" field. `shapefile` may name the .shp file or
// the common base name. Throws std::runtime_error with a complete message
// when a file can't be opened or has no "__LAYER" field.
std::vector<road_line> read_road_lines(const std::filesystem::path& shapefile);

// One point of a road end report, in the shapefile's coordinates.
struct end_marker {
    std::string kind; // the "KIND" value
    map_point at;
};

// The points of the end report that Tarvane writes beside the road shapefile
// (`<base>_ends.shp`), in record order; nothing when there is none. Throws
// std::runtime_error when it is there but can't be read.
std::optional<std::vector<end_marker>> read_end_markers(const std::filesystem::path& shapefile);

} // namespace tarvane::preview
