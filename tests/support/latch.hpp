#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace tarvane::testing {

// std::latch's count_down() and wait(), on a mutex and a condition variable,
// for the tests that run on Windows too. MinGW's standard library (GCC 12)
// has no futex for std::latch's atomic wait: its fallback reads the count
// before it takes its mutex, and the count-down notifies without that mutex,
// so a wait that reads the count just before the last count-down sleeps for
// ever. Under Wine that happens every few hundred waits.
class latch {
public:
    explicit latch(std::ptrdiff_t count) : count_(count) {}
    latch(const latch&) = delete;
    latch& operator=(const latch&) = delete;

    void count_down() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            --count_;
        }
        reached_zero_.notify_all();
    }

    void wait() {
        std::unique_lock<std::mutex> lock(mutex_);
        reached_zero_.wait(lock, [this] { return count_ <= 0; });
    }

private:
    std::mutex mutex_;
    std::condition_variable reached_zero_;
    std::ptrdiff_t count_;
};

} // namespace tarvane::testing
