/*
 * Defines the table that pairs special resolution values with readable names.
 */
#include "arma/mlod/resolution_names.hpp"

namespace arma::mlod {

// The header's extern declaration gives this const object external linkage. It is filled during
// dynamic initialization, so initializers of globals in other source files must not rely on it.
// Lookups match a float key exactly: a resolution of 1000.5 finds nothing, although 1000 does.
const std::map<float, std::string> resolution_names = {
    {1000.0f, "View - Gunner"},
    {1100.0f, "View - Pilot"},
    {1200.0f, "View - Cargo"},
    {1e13f, "Geometry"},
    {2e13f, "Geometry - Bouyancy"},
    {3e13f, "Geometry Phys Old"},
    {4e13f, "Geometry Phys"},
    {1e15f, "Memory"},
    {2e15f, "Landcontact"},
    {3e15f, "RoadWay"},
    {4e15f, "Paths"},
    {5e15f, "Hit-points"},
    {6e15f, "View Geometry"},
    {7e15f, "Fire Geometry"},
    {8e15f, "View - Cargo - Geometry"},
    {9e15f, "View - Cargo - Fire Geometry"},
    {1e16f, "View - Commander"},
    {1.1e16f, "View - Commander -Geometry"},
    {1.2e16f, "View - Commander -Fire Geometry"},
    {1.3e16f, "View - Pilot - Geometry"},
    {1.4e16f, "View - Pilot - Fire Geometry"},
    {1.5e16f, "View - Gunner - Geometry"},
    {1.6e16f, "View - Gunner - Fire Geometry"},
    {1.7e16f, "Sub Parts"},
    {1.8e16f, "ShadowVolume - View Cargo"},
    {1.9e16f, "ShadowVolume - View Pilot"},
    {2e16f, "ShadowVolume - View Gunner"},
    {2.1e16f, "Wreck"},
};

} // namespace arma::mlod
