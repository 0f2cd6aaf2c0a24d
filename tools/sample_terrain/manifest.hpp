#pragma once

#include "roads/geometry/points.hpp"

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace tarvane::sample {

// One road as the generator laid it out: the line the job should write for it.
// An end that the job's end report should hold, laid out so on purpose.
struct laid_end {
    std::string kind; // as the report's "KIND" names it
    world_point at;
};

struct laid_road {
    std::string layer;
    world_point first; // one end of its line
    world_point last;  // the other end (equal to `first`, within the snap distance, for a ring)
    std::uint64_t pieces = 0;
};

// What the generator laid out, for the example test and for curious users:
// written as "expected.txt" beside the job.
struct manifest {
    std::vector<laid_road> roads;
    std::set<std::string> missing;             // "could not be found" report
    std::set<std::string> without_road_points; // "do not have any road memory points" report
    std::set<std::string> ignored_directories; // "Objects from the following directories" report
    std::set<std::string> warnings;            // whole warning lines of the run log
    std::set<std::string> layers;              // layer names of the template
    std::vector<laid_end> ends; // unjoined ends made on purpose, one of each kind at least
    std::uint64_t objects = 0;
    std::uint64_t road_pieces = 0;    // placed road pieces (crossroads count once per element)
    std::uint64_t inexact_joints = 0; // joints whose two ends differ in the last bit

    void write(const std::filesystem::path& file) const;
};

} // namespace tarvane::sample
