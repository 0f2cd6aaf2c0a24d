#pragma once

#include "output/road_shapefile.hpp"

#include <filesystem>
#include <set>
#include <string>
#include <string_view>

namespace tarvane {

// The template's name in the destination.
inline constexpr const char* road_library_template_name = "RoadsLib.cfg.template";

// Writes the road library template into the destination of `outputs`: one
// road class per used layer, named after its number. The file is written
// under a temporary name staged in `outputs` and takes its name when
// `outputs` is committed. Throws output_error when it cannot be written.
void write_road_library_template(std::string_view product_line,
                                 const std::set<std::string>& layer_names, layer_ids& ids,
                                 staged_outputs& outputs);

// The same on its own, into `destination`: the template replaces the
// previous one at once.
void write_road_library_template(const std::filesystem::path& destination,
                                 std::string_view product_line,
                                 const std::set<std::string>& layer_names, layer_ids& ids);

} // namespace tarvane
