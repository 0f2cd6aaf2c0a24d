/*
 * One thread runs prepare(), which allocates blocks and writes to their pages, while another takes
 * them; the mutex guards the list, the target and the stop flag they share. A take that leaves
 * half the target or less wakes the preparer. Stopping is final, since nothing clears the flag.
 */
#include "roads/network/piece_blocks.hpp"

namespace tarvane {

namespace {

// Pages are at least this large; writing a larger page more than once only
// costs the writes.
constexpr std::size_t least_page_bytes = 4096;

} // namespace

piece_blocks::~piece_blocks() {
    // This does not wait for prepare() to return, so its thread must have left it before
    // destruction.
    stop();
}

void piece_blocks::prepare(std::size_t ahead) noexcept {
    std::unique_lock<std::mutex> lock(mutex_);
    ahead_ = ahead;
    while (!stopped_) {
        if (ready_.size() >= ahead_) {
            // With ahead_ at 8, it sleeps once 8 are ready until 4 are left, then refills to 8.
            wanted_.wait(lock, [this] { return stopped_ || ready_.size() <= ahead_ / 2; });
            continue;
        }
        // Takers need not wait for the page faults, but stop() may run meanwhile, hence the second
        // check below.
        lock.unlock();
        void* const block = ::operator new(block_bytes_, std::nothrow);
        if (block == nullptr) {
            return; // the store allocates its blocks itself
        }
        // Volatile keeps the compiler from dropping these writes.
        auto* const bytes = static_cast<volatile unsigned char*>(block);
        for (std::size_t at = 0; at < block_bytes_; at += least_page_bytes) {
            bytes[at] = 0;
        }
        lock.lock();
        if (stopped_) {
            ::operator delete(block); // stopped while it was written
            return;
        }
        try {
            ready_.push_back(block);
        } catch (...) {
            ::operator delete(block);
            return;
        }
    }
}

void piece_blocks::stop() noexcept {
    std::vector<void*> left;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopped_ = true;
        left.swap(ready_);
    }
    wanted_.notify_all();
    for (void* block : left) {
        ::operator delete(block);
    }
}

void* piece_blocks::take(std::size_t bytes) noexcept {
    if (bytes != block_bytes_) {
        return nullptr;
    }
    void* block = nullptr;
    bool wanted = false;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (ready_.empty()) {
            return nullptr;
        }
        block = ready_.back();
        ready_.pop_back();
        wanted = ready_.size() <= ahead_ / 2;
    }
    if (wanted) {
        wanted_.notify_one();
    }
    return block;
}

std::size_t piece_blocks::ready() noexcept {
    const std::lock_guard<std::mutex> lock(mutex_);
    return ready_.size();
}

} // namespace tarvane
