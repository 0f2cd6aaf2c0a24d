#pragma once

#include "platform/directory.hpp"

#include <cstdint>
#include <filesystem>

namespace tarvane::platform {

enum class lock_state {
    held,        // by this object, until it goes
    taken,       // another process holds the lock
    unavailable, // the directory can't be opened, or its file system has no such locks
};

// An exclusive advisory lock on a directory itself, taken without waiting and
// held for the object's lifetime. Advisory: it keeps out only those who take
// the same lock, and changes nothing in what the directory allows. The lock
// is taken on the held directory, not on what its path names by now.
class directory_lock {
public:
    explicit directory_lock(const directory& held);
    ~directory_lock();
    directory_lock(const directory_lock&) = delete;
    directory_lock& operator=(const directory_lock&) = delete;

    lock_state state() const noexcept { return state_; }

private:
    std::intptr_t handle_ = -1; // the open directory, while the lock is held
    // What else holds the lock, where the system needs it (Windows).
    [[maybe_unused]] std::intptr_t guard_ = -1;
    lock_state state_ = lock_state::unavailable;
};

} // namespace tarvane::platform
