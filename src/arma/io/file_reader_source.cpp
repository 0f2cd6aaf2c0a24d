#include "arma/io/file_reader_source.hpp"

#include "arma/exceptions.hpp"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace arma::io {

namespace detail {

namespace {

// Linux moves at most about 2 GiB per read(2); asking for less keeps the
// count within ssize_t everywhere.
constexpr std::uint64_t max_read = std::uint64_t{1} << 30;

} // namespace

posix_file_reader_source::posix_file_reader_source(const boost::filesystem::path& path) {
    do {
        // Non-blocking, so that a FIFO at the path cannot stall the job in
        // open(2); only regular files are read, and for them the flag has no
        // effect on reads.
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    } while (fd_ < 0 && errno == EINTR);
    if (fd_ < 0) {
        throw format_exception("Unable to open file.");
    }
    struct stat status {};
    // Directories, FIFOs, sockets and devices have no fixed size to read up to.
    if (::fstat(fd_, &status) != 0 || !S_ISREG(status.st_mode)) {
        close();
        throw format_exception("Unable to open file.");
    }
}

posix_file_reader_source::~posix_file_reader_source() {
    close();
}

void posix_file_reader_source::close() noexcept {
    if (fd_ != -1) {
        ::close(fd_);
        fd_ = -1;
    }
}

std::uint64_t posix_file_reader_source::read(void* buffer, std::uint64_t count) {
    ssize_t delivered = 0;
    do {
        delivered = ::read(fd_, buffer, static_cast<std::size_t>(std::min(count, max_read)));
    } while (delivered < 0 && errno == EINTR);
    // The reader never asks for bytes past the size it learned at the start,
    // so end of file here means the file shrank: a read error, like any other.
    if (delivered <= 0) {
        throw format_exception(read_error_message);
    }
    return static_cast<std::uint64_t>(delivered);
}

std::uint64_t posix_file_reader_source::read_at(void* buffer, std::uint64_t count,
                                                std::uint64_t offset) const {
    auto* bytes = static_cast<unsigned char*>(buffer);
    std::uint64_t delivered = 0;
    while (delivered < count) {
        const ssize_t got = ::pread(fd_, bytes + delivered,
                                    static_cast<std::size_t>(std::min(count - delivered, max_read)),
                                    static_cast<off_t>(offset + delivered));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            throw format_exception(read_error_message);
        }
        if (got == 0) {
            break; // the file ends here now
        }
        delivered += static_cast<std::uint64_t>(got);
    }
    return delivered;
}

void posix_file_reader_source::seek(std::int64_t position) {
    const off_t reached = ::lseek(fd_, static_cast<off_t>(position), SEEK_SET);
    if (reached < 0 || reached != static_cast<off_t>(position)) {
        throw format_exception("Error seeking.");
    }
}

std::int64_t posix_file_reader_source::size() {
    struct stat status {};
    if (::fstat(fd_, &status) != 0) {
        throw format_exception("Error getting file size.");
    }
    return static_cast<std::int64_t>(status.st_size);
}

} // namespace detail

std::unique_ptr<reader_source> open_file_reader_source(const boost::filesystem::path& path) {
    return std::make_unique<detail::posix_file_reader_source>(path);
}

} // namespace arma::io
