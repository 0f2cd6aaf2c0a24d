#pragma once

#include <boost/filesystem/path.hpp>

namespace tarvane {

// One job per destination: an exclusive advisory lock (flock) on the
// destination directory itself, held from construction until the job ends.
// Two jobs into one destination would otherwise interleave their outputs'
// renames and leave a mixed set. Where the directory cannot be opened for
// reading or the file system has no such locks, the job goes on without one.
class destination_lock {
public:
    // Throws application_exception when another process holds the lock.
    explicit destination_lock(const boost::filesystem::path& destination);
    ~destination_lock();
    destination_lock(const destination_lock&) = delete;
    destination_lock& operator=(const destination_lock&) = delete;

    bool held() const noexcept { return fd_ >= 0; }

private:
    int fd_ = -1;
};

} // namespace tarvane
