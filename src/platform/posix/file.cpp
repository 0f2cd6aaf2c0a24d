/*
 * Owns one file descriptor and reads, writes, positions, syncs and closes the file through it. The
 * plain read and write make one transfer at the descriptor's shared position and may move fewer
 * bytes than asked, so a caller that needs them all has to loop. The positioned read_at and
 * write_at loop themselves and leave that shared position alone. A transfer that a signal
 * interrupts before it has moved anything is started again.
 */
#include "platform/file.hpp"

#include "platform/posix/descriptor.hpp"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace tarvane::platform {

namespace {

// Linux moves at most about 2 GiB per read(2) or write(2); asking for less
// keeps the count within ssize_t everywhere.
constexpr std::size_t max_transfer = std::size_t{1} << 30;

int descriptor(std::intptr_t handle) noexcept {
    return static_cast<int>(handle);
}

// Opened without waiting (O_NONBLOCK has no effect on a regular file's
// reads) and kept only when it is a regular file.
int open_regular(const char* path, int flags) noexcept {
    const int fd = posix::open_retrying(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | flags);
    // The check is made on the open descriptor, not on the path, so it holds for the file that
    // will be read even if the name is replaced meanwhile.
    if (fd >= 0 && !posix::is_regular(fd)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

file::~file() {
    if (is_open()) {
        ::close(descriptor(handle_));
    }
}

file::file(file&& other) noexcept : handle_(std::exchange(other.handle_, no_handle)) {}

file& file::operator=(file&& other) noexcept {
    if (this != &other) {
        // The old handle moves into a local whose destructor closes it when this block ends. With
        // 5 here and 7 in `other`, this object ends with 7, `other` with none, and 5 is closed.
        file closing(std::move(*this));
        handle_ = std::exchange(other.handle_, no_handle);
    }
    return *this;
}

file file::open_for_reading(const std::filesystem::path& path, links link) {
    return file(open_regular(path.c_str(), link == links::refused ? O_NOFOLLOW : 0));
}

std::optional<std::size_t> file::read(void* buffer, std::size_t count) {
    ssize_t got = 0;
    do {
        got = ::read(descriptor(handle_), buffer, std::min(count, max_transfer));
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(got);
}

std::optional<std::size_t> file::write(const void* data, std::size_t count) {
    ssize_t put = 0;
    do {
        put = ::write(descriptor(handle_), data, std::min(count, max_transfer));
    } while (put < 0 && errno == EINTR);
    if (put < 0) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(put);
}

bool file::seek(std::uint64_t position) {
    const auto target = static_cast<off_t>(position);
    // With a 64-bit off_t, a position of 2^63 or more turns negative in the cast and is refused
    // before lseek is called.
    return target >= 0 && ::lseek(descriptor(handle_), target, SEEK_SET) == target;
}

// A count below the one asked for, with `failed` unset, means that the file ended. Asking for 100
// bytes at offset 50 of a 120-byte file gets 70, then 0, and returns 70.
read_result file::read_at(void* buffer, std::size_t count, std::uint64_t offset) const {
    auto* bytes = static_cast<unsigned char*>(buffer);
    read_result result;
    while (result.count < count) {
        const ssize_t got = ::pread(descriptor(handle_), bytes + result.count,
                                    std::min(count - result.count, max_transfer),
                                    static_cast<off_t>(offset + result.count));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            result.failed = true;
            break;
        }
        if (got == 0) {
            break; // the file ends here
        }
        result.count += static_cast<std::size_t>(got);
    }
    return result;
}

bool file::write_at(const void* data, std::size_t count, std::uint64_t offset) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t put =
            ::pwrite(descriptor(handle_), bytes + done, std::min(count - done, max_transfer),
                     static_cast<off_t>(offset + done));
        if (put < 0 && errno == EINTR) {
            continue;
        }
        // A write that moves nothing counts as a failure too, since repeating it could keep this
        // loop going without end.
        if (put <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(put);
    }
    return true;
}

std::optional<std::uint64_t> file::size() const {
    struct stat status {};
    if (::fstat(descriptor(handle_), &status) != 0) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(status.st_size);
}

std::optional<file_identity> file::identity() const {
    struct stat status {};
    if (::fstat(descriptor(handle_), &status) != 0) {
        return std::nullopt;
    }
    return file_identity{static_cast<std::uint64_t>(status.st_dev),
                         static_cast<std::uint64_t>(status.st_ino)};
}

bool file::sync() {
    return ::fsync(descriptor(handle_)) == 0;
}

void file::start_writeback(std::uint64_t offset, std::uint64_t length) noexcept {
#ifdef __linux__
    ::sync_file_range(descriptor(handle_), static_cast<off_t>(offset), static_cast<off_t>(length),
                      SYNC_FILE_RANGE_WRITE);
#else
    (void)offset;
    (void)length;
#endif
}

bool file::close() noexcept {
    if (!is_open()) {
        return false;
    }
    // The handle is cleared before the call, so the destructor cannot close the same number again
    // after another open has reused it.
    const int result = ::close(descriptor(std::exchange(handle_, no_handle)));
    // Even an interrupted close has released the descriptor on Linux.
    return result == 0 || errno == EINTR;
}

} // namespace tarvane::platform
