// Stub: replaced by the road library template writer.
#include "output/road_library_template.hpp"

namespace tarvane {
void write_road_library_template(const boost::filesystem::path&, std::string_view,
                                 const std::set<std::string>&, layer_ids&) {}
} // namespace tarvane
