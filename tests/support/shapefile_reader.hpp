#pragma once

#include "output/shapelib_handles.hpp"

#include <filesystem>
#include <string>

namespace tarvane::testing {

// A shapefile's shapes and attribute table, opened for reading through
// shapelib, checked to hold one record per shape of one type.
struct shapefile_reader {
    // Throws std::runtime_error naming `what` (for example "the end report")
    // when the files cannot be opened, hold shapes of another type than
    // `shape_type` or do not hold one attribute record per shape.
    shapefile_reader(const std::filesystem::path& base, int shape_type, std::string what);

    // The index of the field `name`; throws when the table has none.
    int field(const char* name) const;

    shp_handle shapes;
    dbf_handle table;
    int count = 0;
    std::string what;
};

} // namespace tarvane::testing
