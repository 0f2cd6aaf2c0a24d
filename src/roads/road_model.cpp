// Stub: replaced by the road model geometry.
#include "roads/road_model.hpp"

namespace tarvane {
road_element make_main_element(const road_model&) { return {}; }
road_element make_branch_element(const road_model&, const point_pair&) { return {}; }
std::optional<road_model> read_road_model(const boost::filesystem::path&, const std::string&) {
    return std::nullopt;
}
} // namespace tarvane
