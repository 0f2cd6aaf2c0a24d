#pragma once

#include "parallel/worker_pool.hpp"
#include "platform/thread.hpp"

#include <optional>

namespace tarvane::parallel {

// A worker pool made on a thread of its own, beside the caller: the system
// takes a while to start each worker (a millisecond or two for all of a
// machine's processors), and a job has its settings to read meanwhile.
class pending_pool {
public:
    // Starts making a pool of `threads` (see worker_pool). Should the thread
    // for it be refused, or memory for the workers run out, the pool is made
    // here, with as many workers as it gets.
    explicit pending_pool(unsigned threads);
    pending_pool(const pending_pool&) = delete;
    pending_pool& operator=(const pending_pool&) = delete;

    // Waits until the pool is made, and gives it to the one thread that uses
    // it from then on.
    worker_pool& get();

private:
    void make(unsigned threads) noexcept;

    std::optional<worker_pool> pool_;
    std::optional<platform::thread> maker_; // goes first: the pool is made before it goes
};

} // namespace tarvane::parallel
