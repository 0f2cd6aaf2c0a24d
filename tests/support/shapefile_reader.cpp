/*
 * Opens the .shp and .dbf of one base path and refuses them unless the shape type and record
 * counts fit, so that callers can use one index for both.
 */
#include "support/shapefile_reader.hpp"

#include <shapefil.h>
#include <stdexcept>
#include <utility>

namespace tarvane::testing {

shapefile_reader::shapefile_reader(const std::filesystem::path& base, int shape_type,
                                   std::string what_it_is)
    : shapes(SHPOpen((base.string() + ".shp").c_str(), "rb")),
      table(DBFOpen((base.string() + ".dbf").c_str(), "rb")), what(std::move(what_it_is)) {
    if (!shapes || !table) {
        throw std::runtime_error("cannot open " + what + " " + base.string());
    }
    int type = 0;
    SHPGetInfo(shapes.get(), &count, &type, nullptr, nullptr);
    // The match is exact: an SHPT_ARCZ file (13) is refused where SHPT_ARC (3) is asked for.
    if (type != shape_type) {
        throw std::runtime_error(what + " holds shapes of type " + std::to_string(type));
    }
    if (DBFGetRecordCount(table.get()) != count) {
        throw std::runtime_error(what + " does not hold one attribute record per shape");
    }
}

int shapefile_reader::field(const char* name) const {
    const int index = DBFGetFieldIndex(table.get(), name);
    // Index 0 is a valid first column; a negative one means missing.
    if (index < 0) {
        throw std::runtime_error(what + " has no field " + name);
    }
    return index;
}

} // namespace tarvane::testing
