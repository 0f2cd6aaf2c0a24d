#pragma once

#include "output/road_shapefile.hpp"

#include <boost/filesystem/path.hpp>
#include <set>
#include <string>
#include <string_view>

namespace tarvane {

// Writes "RoadsLib.cfg.template" into `destination`: one road class per used
// layer, named after its number. Throws output_error when it cannot be written.
void write_road_library_template(const boost::filesystem::path& destination,
                                 std::string_view product_line,
                                 const std::set<std::string>& layer_names, layer_ids& ids);

} // namespace tarvane
