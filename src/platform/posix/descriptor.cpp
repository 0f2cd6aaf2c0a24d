/*
 * Both opens run through one openat loop, AT_FDCWD standing for the working directory.
 */
#include "platform/posix/descriptor.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace tarvane::platform::posix {

int open_retrying(const char* path, int flags, mode_t mode) noexcept {
    return open_at_retrying(AT_FDCWD, path, flags, mode);
}

int open_at_retrying(int directory, const char* path, int flags, mode_t mode) noexcept {
    int fd = -1;
    do {
        fd = ::openat(directory, path, flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    // errno is still openat's here: directory.cpp tests it for EACCES and EEXIST.
    return fd;
}

bool is_regular(int fd) noexcept {
    struct stat status {};
    // A failed fstat counts as not regular.
    return ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
}

} // namespace tarvane::platform::posix
