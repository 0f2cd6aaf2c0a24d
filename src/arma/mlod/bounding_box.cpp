/*
 * Computes one box over the points of all levels in a single pass, seeding it from the first point
 * met and widening it component by component.
 */
#include "arma/mlod/bounding_box.hpp"

namespace arma::mlod {

box bounding_box(const model& measured) {
    box bounds;
    bool seen = false;
    for (const auto& [resolution, level] : measured.lods) {
        // The shared pointer keeps the level alive while its points are walked.
        const std::shared_ptr<const lod> held = level;
        for (const point& p : held->points) {
            if (!seen) {
                // Starting from the zeroed box instead would pull in the origin: x values 5 and 7
                // would give 0 to 7, not 5 to 7.
                bounds.min = bounds.max = {p.x, p.y, p.z};
                seen = true;
                continue;
            }
            // Written as comparisons (not std::min/max) so that NaN coordinates
            // are passed over in the same way on every component.
            if (bounds.min.x > p.x) {
                bounds.min.x = p.x;
            }
            if (bounds.min.y > p.y) {
                bounds.min.y = p.y;
            }
            if (bounds.min.z > p.z) {
                bounds.min.z = p.z;
            }
            if (p.x > bounds.max.x) {
                bounds.max.x = p.x;
            }
            if (p.y > bounds.max.y) {
                bounds.max.y = p.y;
            }
            if (p.z > bounds.max.z) {
                bounds.max.z = p.z;
            }
        }
    }
    return bounds;
}

} // namespace arma::mlod
