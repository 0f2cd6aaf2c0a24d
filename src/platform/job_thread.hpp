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

// Runs `job` on a thread with a stack of `stack_size` bytes of its own and
// returns its result. The stack is reserved, not committed: only the pages
// the job really touches cost memory. A guard below it turns an overflow
// into `overflow` instead of a crash (in a build with AddressSanitizer, which
// reports overflows itself, into its report). When the stack cannot be
// reserved (a tight address-space limit) or the thread cannot start, the job
// runs on the calling thread. One job thread at a time.
//
// With more than one `worker_threads`, and the allocator readied for them
// (prepare_job_allocator), the job thread stays on the main malloc arena.
int run_on_job_thread(const std::function<int()>& job, std::size_t stack_size,
                      const stack_overflow_exit& overflow, unsigned worker_threads = 1);

// Readies the allocator for a job of `worker_threads` worker threads. Call it
// once, before any thread of the job starts (before its worker pool): each
// platform::thread started afterwards (the workers, and one more beside them)
// then allocates from a malloc arena of its own, taken as it starts, and the
// job thread shares the main one with the thread that waits for it. Workers
// allocate their traced shapes while the job thread writes and releases
// others, and on one arena they would all take turns at its lock.
void prepare_job_allocator(unsigned worker_threads);

} // namespace tarvane::platform
