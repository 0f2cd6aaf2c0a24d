#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tarvane::sample {

struct job_paths {
    std::filesystem::path source;
    std::filesystem::path destination;
    std::vector<std::filesystem::path> search_path;
};

struct job_choices {
    bool unjoined_ends = false; // the job writes the end report
};

// Writes the sample terrain's job file: every key the job reads, each with a
// comment that says what it does and what its default is.
void write_job_file(const std::filesystem::path& file, const job_paths& paths,
                    const job_choices& choices);

} // namespace tarvane::sample
