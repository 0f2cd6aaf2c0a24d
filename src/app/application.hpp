#pragma once

#include "app/job_phases.hpp"
#include "app/thread_count.hpp"
#include "parallel/pending_pool.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace tarvane {

// Written at the top of the banner and into the road library template.
inline constexpr std::string_view product_line = "Tarvane (Release 3)";

// Process exit statuses.
namespace exit_status {
inline constexpr int finished = 0;
inline constexpr int failed = 1; // the job ended with an error message on standard error
inline constexpr int usage = 2;  // the command line was not one job file
} // namespace exit_status

// One run of the tool on its command line.
struct application {
    // The arguments after the program name, as text that names files (see
    // platform/path_text.hpp): on POSIX the bytes the command line gave.
    std::vector<std::string> arguments;
    // The job's thread count, chosen once at start-up; its warning goes into
    // the run log.
    thread_choice threads;
    // What tests change in the job (see job_phases.hpp).
    job_test_hooks test_hooks;

    // Runs the whole job on the workers of `pool` (being started for
    // `threads`) and returns the exit status. Errors of start-up (the job file, the
    // destination check) escape as application_exception; errors of the
    // input and output files met by the phases are reported here and give
    // exit_status::failed.
    int run(parallel::pending_pool& pool);
};

} // namespace tarvane
