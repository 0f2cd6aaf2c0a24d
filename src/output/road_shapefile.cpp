// Stub: replaced by the road shapefile writer.
#include "output/road_shapefile.hpp"

namespace tarvane {
layer_ids write_road_shapefile(const boost::filesystem::path&, const road_network&,
                               const model_library&, const tag_rule&, const job_settings&) {
    return {};
}
} // namespace tarvane
