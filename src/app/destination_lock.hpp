#pragma once

#include "platform/directory.hpp"
#include "platform/directory_lock.hpp"

namespace tarvane {

// One job per destination: an exclusive advisory lock on the destination
// directory itself, held from construction until the job ends. Two jobs into
// one destination would otherwise interleave their outputs' renames and leave
// a mixed set. Where the directory cannot be opened for reading or the file
// system has no such locks, the job goes on without one.
class destination_lock {
public:
    // Throws application_exception when another process holds the lock.
    explicit destination_lock(const platform::directory& destination);

    bool held() const noexcept { return lock_.state() == platform::lock_state::held; }

private:
    platform::directory_lock lock_;
};

} // namespace tarvane
