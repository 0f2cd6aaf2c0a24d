#pragma once

#include "config/tag_rule.hpp"

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace tarvane {

// Everything a job is told by its configuration file. Read once at start-up
// and read-only afterwards. Paths are kept exactly as written.
struct job_settings {
    std::filesystem::path source;
    std::filesystem::path destination;
    float snap_threshold = 1.0f;
    float simplification_threshold = 10.0f;
    float coincident_point_threshold = 1.0f;
    float curvature_division_angle = 1.0f;
    bool unjoined_ends = false;       // write the report of road ends left unjoined
    float near_miss_distance = 10.0f; // how far the report looks for the nearest other end
    std::vector<std::filesystem::path> search_path;
    std::vector<std::string> prefixes;
    std::vector<tag_rule> tag_rules;
    std::map<std::string, std::string> aliases; // model name -> file name searched instead

    // The files that the job file merges with "#include", as it names them,
    // each once: inputs of the job like the job file itself.
    std::vector<std::filesystem::path> included_files;

    // Whole warning lines about the file itself, for the run log after the
    // echo: unknown keys, then values holding control characters, each group
    // in file order. They do not stop the job.
    std::vector<std::string> warnings;
};

} // namespace tarvane
