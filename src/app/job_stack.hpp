#pragma once

#include <functional>

namespace tarvane {

// Runs `job` on a large stack of its own and returns its result.
//
// The standard library's regular expressions compile and search by recursion,
// several frames per character of a pattern or of a model name, so a long or
// deeply nested tag rule can need far more stack than a process gets by
// default. The job's stack is reserved, not committed: only the pages the
// job really touches cost memory. Should even that stack run out, the
// overflow ends the process with one line on standard error and exit status 1
// instead of a crash. When the stack cannot be reserved (a tight address-space
// limit), the job runs on the calling thread's. Where the system allows, the
// calling thread runs the job itself (see platform::run_on_job_thread).
int run_on_job_stack(const std::function<int()>& job);

} // namespace tarvane
