#include "platform/posix/worker_arenas.hpp"

#include <cstdlib>
#include <malloc.h>
#include <system_error>

namespace tarvane::platform::posix {

void limit_arenas(unsigned worker_threads) {
    if (worker_threads <= 1) {
        ::mallopt(M_ARENA_MAX, 1);
        return;
    }
    ::mallopt(M_ARENA_MAX, static_cast<int>(worker_threads) + 2);
    // An arena other than the main one grows its heap with an mprotect call
    // each time an allocation reaches past its top, a page or so at a time
    // unless a pad is asked for; each call takes the process's memory map for
    // writing and stalls the page faults of every other thread. Workers that
    // build much at once (the end index's strips, packed together) otherwise
    // spend more time in those calls than in their work. The pad is address
    // space until it is used (only pages touched count in the resident set);
    // a trimmed arena keeps at most that much free at its top. Setting it
    // also fixes glibc's mmap threshold at its default: large blocks are
    // always mapped and returned when freed.
    ::mallopt(M_TOP_PAD, worker_top_pad);
}

spare_arena::spare_arena() {
    try {
        helper_.emplace([this] { hold(); });
    } catch (const std::system_error&) {
        return; // the job thread then takes an arena of its own
    }
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return holding_; });
}

void spare_arena::release() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        released_ = true;
    }
    changed_.notify_all();
    if (helper_ && helper_->joinable()) {
        helper_->join();
    }
}

void spare_arena::hold() {
    // A thread takes its arena with its first allocation; the volatile store
    // keeps the pair from being optimised away.
    void* volatile allocation = std::malloc(64);
    std::free(allocation);
    std::unique_lock<std::mutex> lock(mutex_);
    holding_ = true;
    changed_.notify_all();
    changed_.wait(lock, [this] { return released_; });
}

job_arenas::job_arenas(unsigned worker_threads) {
    if (worker_threads > 1) {
        spare_.emplace();
    }
}

void job_arenas::take_main_arena() {
    if (spare_) {
        void* volatile allocation = std::malloc(64); // takes the main arena
        std::free(allocation);
        spare_->release();
    }
}

} // namespace tarvane::platform::posix
