#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tarvane::testing {

// One record of a road end report: its point and its attributes.
struct end_record {
    double x = 0.0; // as stored, with the false easting
    double y = 0.0;
    std::string kind;           // "KIND"
    std::string layer;          // "LAYER"
    std::string other;          // "OTHER"
    int ends = 0;               // "ENDS"
    std::optional<double> near; // "NEAR"; nothing when NULL
    std::string model;          // "MODEL"
    double object = 0.0;        // "OBJECT"

    bool operator==(const end_record&) const = default;
};

// Reads `base` .shp, .shx and .dbf through shapelib. Throws std::runtime_error
// when they cannot be opened, hold anything but points, or do not hold one
// attribute record per point.
std::vector<end_record> read_end_report(const std::filesystem::path& base);

} // namespace tarvane::testing
