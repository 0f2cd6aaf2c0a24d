#pragma once

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace tarvane::platform::posix {

// glibc's malloc arenas for a job of several threads. glibc fixes its limit
// on arenas when a thread first needs one, and a new thread takes a free
// arena first (one whose threads have all ended), else a new one below the
// limit, else a busy one in turn, starting with the main arena. So the limit
// is set to the main arena, one per worker and one for a thread beside them
// before any of them starts; each worker takes a new arena as it starts
// (platform::thread) and keeps it for the job; and the job thread starts
// while a helper holds the last arena below the limit: it finds the limit
// reached and nothing free, and takes the main arena (on which the thread
// that started it only waits). The helper's arena is then left free for the
// thread beside the workers.
//
// Without this the job thread would either take an arena of its own, which
// grows by a stream of small mprotect calls, or leave every thread on the
// main arena, where the workers' allocations queue at its lock.

inline constexpr int worker_top_pad = 4 << 20;

// Sets the limit for `worker_threads` workers (1 arena for a job of one
// thread), before any thread of the job starts.
void limit_arenas(unsigned worker_threads);

// The last arena below the limit, held by a helper while the job thread
// starts.
class spare_arena {
public:
    // Returns once the helper holds its arena; holds none when the helper
    // cannot start.
    spare_arena();
    spare_arena(const spare_arena&) = delete;
    spare_arena& operator=(const spare_arena&) = delete;
    ~spare_arena() { release(); }

    // Called by the job thread once it has allocated; returns when the
    // helper has ended (a thread's arena goes on the free list as the thread
    // ends).
    void release();

private:
    void hold();

    std::mutex mutex_;
    std::condition_variable changed_; // the helper holds its arena, or may end
    bool holding_ = false;
    bool released_ = false;
    std::optional<std::thread> helper_;
};

// The arenas of a job of `worker_threads` threads around the start of its job
// thread: with more than one, the spare arena held until the job thread has
// taken the main one.
class job_arenas {
public:
    explicit job_arenas(unsigned worker_threads);

    // First thing on the job thread: takes the main arena and lets the
    // helper go.
    void take_main_arena();

private:
    std::optional<spare_arena> spare_;
};

} // namespace tarvane::platform::posix
