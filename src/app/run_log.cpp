#include "app/run_log.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvane {

namespace {

// The log file, created or emptied, or -1. Like the other outputs it is never
// opened through a symbolic link, and only a regular file is taken: a FIFO, a
// device or a socket at its name is left as it is (a device is not even
// opened), and opening never waits for a FIFO's reader.
int open_log_file(const boost::filesystem::path& file) {
    struct stat status {};
    if (::lstat(file.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
        return -1;
    }
    int fd = -1;
    do {
        fd = ::open(file.c_str(),
                    O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        return -1;
    }
    // Checked on the open file: the name may have changed since the look.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || ::ftruncate(fd, 0) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

run_log::run_log(const boost::filesystem::path& file, std::ostream& console) : console_(console) {
    const int fd = open_log_file(file);
    // A file that could not be opened is never put into the tee: the tee
    // would only ever hand it characters it cannot take.
    if (fd >= 0) {
        file_.open(boost::iostreams::file_descriptor_sink(fd, boost::iostreams::close_handle));
        tee_.emplace(console_, file_);
    }
}

std::ostream& run_log::stream() noexcept {
    if (tee_) {
        return *tee_;
    }
    return console_;
}

} // namespace tarvane
