#pragma once

#include <functional>

namespace tarvane {

// Runs `job` on a thread with a large stack of its own and returns its result.
//
// The standard library's regular expressions compile and search by recursion,
// several frames per character of a pattern or of a model name, so a long or
// deeply nested tag rule can need far more stack than a process gets by
// default. The job thread's stack is reserved, not committed: only the pages
// the job really touches cost memory. Should even that stack run out, the
// overflow ends the process with one line on standard error and exit status 1
// instead of a crash. When the stack cannot be reserved (a tight address-space
// limit), the job runs on the calling thread.
//
// With more than one `threads`, the job thread stays on the main malloc arena
// and each of the job's worker threads finds an arena of its own: workers
// allocate their traced shapes while the job thread writes and releases
// others, and on one arena they would all take turns at its lock.
//
// The calling thread, which otherwise only waits for the job thread, runs
// `beside` meanwhile with a descriptor that becomes readable once the job has
// returned (`beside` returns when it has, or at once); when the job runs on
// the calling thread, or no descriptor can be had, `beside` gets -1 first.
int run_on_job_stack(const std::function<int()>& job, unsigned threads = 1,
                     const std::function<void(int)>& beside = {});

} // namespace tarvane
