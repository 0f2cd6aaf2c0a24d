#pragma once

namespace tarvane::platform::posix {

// glibc's malloc arenas for a job. A thread takes an arena with its first
// allocation: a free one (whose threads have all ended), else a new one
// below the limit, else a busy one in turn. The job runs on the main thread
// (see run_on_job_thread), on the main arena; the limit gives each worker an
// arena of its own, so that their allocations do not queue at one lock, and
// one more to a thread beside them (the one that starts the workers, then
// the one for tasks beside the steps), and no more: each arena keeps memory
// of its own. A job of one thread keeps the main arena alone.

inline constexpr int worker_top_pad = 4 << 20;

// Sets the limit for `worker_threads` workers (the main arena alone for a
// job of one thread), before any thread of the job starts.
void limit_arenas(unsigned worker_threads);

} // namespace tarvane::platform::posix
