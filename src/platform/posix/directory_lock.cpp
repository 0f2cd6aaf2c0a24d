#include "platform/directory_lock.hpp"

#include "platform/posix/descriptor.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace tarvane::platform {

// flock(2) rather than a record lock: an exclusive record lock needs a
// descriptor open for writing, which a directory never is.
directory_lock::directory_lock(const std::filesystem::path& directory) {
    const int fd = posix::open_retrying(directory.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) {
        return;
    }
    int locked = -1;
    do {
        locked = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked == 0) {
        handle_ = fd;
        state_ = lock_state::held;
        return;
    }
    if (errno == EWOULDBLOCK) {
        state_ = lock_state::taken;
    }
    ::close(fd);
}

directory_lock::~directory_lock() {
    if (handle_ >= 0) {
        ::close(static_cast<int>(handle_));
    }
}

} // namespace tarvane::platform
