#include "arma/mlod/memory_points.hpp"

#include <cstddef>
#include <optional>

namespace arma::mlod {

namespace {

// The index of the only selected point, if exactly one is selected.
std::optional<std::size_t> single_point(const selection& queried) {
    std::optional<std::size_t> found;
    for (std::size_t i = 0; i < queried.point_weights.size(); ++i) {
        if (queried.point_weights[i] != 0) {
            if (found) {
                return std::nullopt;
            }
            found = i;
        }
    }
    return found;
}

} // namespace

std::map<std::string, vector3> memory_points(const model& queried) {
    std::map<std::string, vector3> named;
    const auto found = queried.lods.find(memory_resolution);
    if (found == queried.lods.end()) {
        return named;
    }
    const std::shared_ptr<const lod> memory = found->second;
    for (const auto& [name, selected] : memory->selections) {
        // Weights come one per point, so the index is always in the table.
        if (const auto index = single_point(selected); index && *index < memory->points.size()) {
            const point& p = memory->points[*index];
            named.emplace(name, vector3{p.x, p.y, p.z});
        }
    }
    return named;
}

} // namespace arma::mlod
