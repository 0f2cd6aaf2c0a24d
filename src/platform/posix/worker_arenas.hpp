#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace tarvane::platform::posix {

// Malloc arenas for the job's worker threads, made before the job thread
// starts. glibc fixes its limit on arenas when a thread first needs one, and
// a new thread takes a free arena first, else a new one below the limit,
// else a busy one in turn (starting with the main arena). So: the limit is
// set to the main arena plus one per helper thread, each helper takes a new
// arena and holds it until the job thread has made its first allocation,
// which then finds the limit reached and nothing free, and takes the main
// arena (no one else is allocating from it). The helpers end, and leave their
// arenas on the free list, before the job goes on: each thread of the job's
// worker pool then takes one of its own with its first allocation, and keeps
// it for the job.
// Without them the job thread would either take an arena of its own, which
// grows by a stream of small mprotect calls, or leave every thread on the
// main arena, where the workers' allocations queue at its lock.
class worker_arenas {
public:
    static constexpr int worker_top_pad = 4 << 20;

    explicit worker_arenas(unsigned helpers);
    worker_arenas(const worker_arenas&) = delete;
    worker_arenas& operator=(const worker_arenas&) = delete;
    ~worker_arenas() { release(); }

    // Called by the job thread once it has allocated. Returns when every
    // helper has ended: a thread's arena goes back on the free list as the
    // thread ends, so a worker started before that would find none free and
    // share one in use.
    void release();

private:
    void hold_an_arena();

    std::mutex mutex_;
    std::condition_variable held_;             // one more helper holds an arena
    std::condition_variable released_changed_; // the job thread has its arena
    std::size_t holding_ = 0;
    bool released_ = false;
    std::vector<std::thread> helpers_;
};

// The malloc arenas of a job of `threads` threads, set up before the job
// thread starts: the job thread allocates on
// the main arena, as an arena of its own would grow by many small mprotect
// calls; with more than one thread, the worker threads (and the world file's
// pager) get arenas of their own.
class job_arenas {
public:
    explicit job_arenas(unsigned threads);

    // First thing on the job thread: takes the main arena and lets the
    // helpers go.
    void take_main_arena();

private:
    std::optional<worker_arenas> workers_;
};

} // namespace tarvane::platform::posix
