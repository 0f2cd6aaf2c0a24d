#include "platform/posix/worker_arenas.hpp"

#include <cstdlib>
#include <malloc.h>
#include <system_error>

namespace tarvane::platform::posix {

worker_arenas::worker_arenas(unsigned helpers) {
    ::mallopt(M_ARENA_MAX, static_cast<int>(helpers) + 1);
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
    for (unsigned i = 0; i < helpers; ++i) {
        try {
            helpers_.emplace_back([this] { hold_an_arena(); });
        } catch (const std::system_error&) {
            break; // fewer threads than asked for: fewer arenas
        }
    }
    std::unique_lock<std::mutex> lock(mutex_);
    held_.wait(lock, [this] { return holding_ == helpers_.size(); });
}

void worker_arenas::release() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        released_ = true;
    }
    released_changed_.notify_all();
    for (std::thread& helper : helpers_) {
        if (helper.joinable()) {
            helper.join();
        }
    }
}

void worker_arenas::hold_an_arena() {
    // A thread takes its arena with its first allocation; the volatile store
    // keeps the pair from being optimised away.
    void* volatile allocation = std::malloc(64);
    std::free(allocation);
    std::unique_lock<std::mutex> lock(mutex_);
    ++holding_;
    // Only the thread that makes the arenas waits for this; the other helpers
    // wait for the release alone, and are woken once.
    held_.notify_one();
    released_changed_.wait(lock, [this] { return released_; });
}

job_arenas::job_arenas(unsigned threads) {
    if (threads > 1) {
        workers_.emplace(threads + 1);
    } else {
        ::mallopt(M_ARENA_MAX, 1);
    }
}

void job_arenas::take_main_arena() {
    if (workers_) {
        void* volatile allocation = std::malloc(64); // takes the main arena
        std::free(allocation);
        workers_->release();
    }
}

} // namespace tarvane::platform::posix
