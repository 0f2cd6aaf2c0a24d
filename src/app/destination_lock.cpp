#include "app/destination_lock.hpp"

#include "errors/application_exception.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace tarvane {

destination_lock::destination_lock(const boost::filesystem::path& destination) {
    const int fd = ::open(destination.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    int locked = -1;
    do {
        locked = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked == 0) {
        fd_ = fd;
        return;
    }
    const bool taken = errno == EWOULDBLOCK;
    ::close(fd);
    if (taken) {
        throw application_exception("Another job is writing into the destination directory.");
    }
}

destination_lock::~destination_lock() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

} // namespace tarvane
