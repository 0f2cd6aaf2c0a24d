#include "platform/directory_lock.hpp"

#include "platform/posix/descriptor.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace tarvane::platform {

// flock(2) rather than a record lock: an exclusive record lock needs a
// descriptor open for writing, which a directory never is. The lock is taken
// on a descriptor of its own, opened from the held one, so that it lasts as
// long as this object.
directory_lock::directory_lock(const directory& held) {
    if (!held.is_open()) {
        return;
    }
    const int fd = posix::open_at_retrying(static_cast<int>(held.native_handle()), ".",
                                           O_RDONLY | O_DIRECTORY);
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
