#pragma once

#include <boost/filesystem/path.hpp>
#include <string>
#include <vector>

namespace tarvane::sample {

struct job_paths {
    boost::filesystem::path source;
    boost::filesystem::path destination;
    std::vector<boost::filesystem::path> search_path;
};

struct job_choices {
    bool unjoined_ends = false; // the job writes the end report
};

// Writes the sample terrain's job file: every key the job reads, each with a
// comment that says what it does and what its default is.
void write_job_file(const boost::filesystem::path& file, const job_paths& paths,
                    const job_choices& choices);

} // namespace tarvane::sample
