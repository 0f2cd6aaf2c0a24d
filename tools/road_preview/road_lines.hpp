#pragma once

#include <boost/filesystem/path.hpp>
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
std::vector<road_line> read_road_lines(const boost::filesystem::path& shapefile);

} // namespace tarvane::preview
