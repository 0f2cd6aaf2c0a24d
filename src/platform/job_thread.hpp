#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

namespace tarvane::platform {

// How a job thread whose stack runs out ends the process: `message` (a whole
// line, newline included; it must outlive the thread) on standard error, and
// `status`.
struct stack_overflow_exit {
    std::string_view message;
    int status = 1;
};

// Runs `job` on a stack of `stack_size` bytes of its own and returns its
// result. The stack is reserved, not committed: only the pages the job
// really touches cost memory. A guard below it turns an overflow into
// `overflow` instead of a crash (in a build with AddressSanitizer, which
// reports overflows itself, into its report). When the stack cannot be
// reserved (a tight address-space limit), the job runs on the caller's.
// One job at a time.
//
// On POSIX the calling thread runs the job itself, switched to the new stack,
// so that the job allocates from the calling thread's malloc arena (the main
// one, called from the main thread; see prepare_job_allocator); under the
// sanitizers, and on Windows, a thread of its own runs it.
int run_on_job_thread(const std::function<int()>& job, std::size_t stack_size,
                      const stack_overflow_exit& overflow);

// Readies the allocator for a job of `worker_threads` worker threads. Call it
// once, before any thread of the job starts: each worker then allocates from
// a malloc arena of its own, while the job keeps the main thread's. Workers
// allocate their traced shapes while the job writes and releases others, and
// on one arena they would all take turns at its lock.
void prepare_job_allocator(unsigned worker_threads);

} // namespace tarvane::platform
