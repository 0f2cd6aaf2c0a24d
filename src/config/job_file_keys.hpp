#pragma once

#include <array>
#include <string_view>

namespace tarvane {

// One top-level key that the job file reader takes, as `--help` lists it.
struct job_file_key {
    std::string_view name;
    std::string_view value;         // what is written after the key
    std::string_view default_value; // what the job uses when the key is absent
};

// Every top-level key of a job file that Tarvane reads, in the order the help
// lists them. Any other top-level key is warned about and ignored.
inline constexpr std::array job_file_keys{
    job_file_key{"source", "path of the world file, once", "none"},
    job_file_key{"destination", "path of an existing directory, once", "none"},
    job_file_key{"search_path", "directory of model files, repeatable", "none"},
    job_file_key{"prefixes", "{ include \"prefix\" ... }", "none"},
    job_file_key{"layer", "NAME { include \"regex\" ... }", "none"},
    job_file_key{"glue", "{ include \"regex\" ... }", "none"},
    job_file_key{"remove", "{ include \"regex\" ... }", "none"},
    job_file_key{"aliases", "{ \"model name\" \"file name\" ... }", "none"},
    job_file_key{"snap_threshold", "number", "1.0"},
    job_file_key{"simplification_threshold", "number", "10.0"},
    job_file_key{"coincident_point_threshold", "number", "1.0"},
    job_file_key{"curvature_division_angle", "number above 0", "1.0"},
    job_file_key{"unjoined_ends", "true or false", "false"},
    job_file_key{"near_miss_distance", "number above 0", "10.0"},
};

// Whether `key` is one of job_file_keys, compared exactly, letter case included.
constexpr bool is_job_file_key(std::string_view key) {
    for (const job_file_key& known : job_file_keys) {
        if (known.name == key) {
            return true;
        }
    }
    return false;
}

} // namespace tarvane
