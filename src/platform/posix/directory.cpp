#include "platform/directory.hpp"

#include "platform/posix/descriptor.hpp"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvane::platform {

namespace {

int descriptor(std::intptr_t handle) noexcept {
    return static_cast<int>(handle);
}

int access_flags(access mode) noexcept {
    switch (mode) {
    case access::read:
        return O_RDONLY;
    case access::write:
        return O_WRONLY;
    case access::read_write:
        return O_RDWR;
    }
    return O_RDONLY;
}

path_kind kind_from(const struct stat& status) noexcept {
    if (S_ISREG(status.st_mode)) {
        return path_kind::regular;
    }
    if (S_ISDIR(status.st_mode)) {
        return path_kind::directory;
    }
    if (S_ISLNK(status.st_mode)) {
        return path_kind::link;
    }
    return path_kind::other;
}

} // namespace

directory::~directory() {
    if (is_open()) {
        ::close(descriptor(handle_));
    }
}

directory directory::open(const std::filesystem::path& path) {
    directory opened;
    opened.path_ = path;
    const char* name = path.empty() ? "." : path.c_str();
    int fd = posix::open_retrying(name, O_RDONLY | O_DIRECTORY);
#ifdef O_PATH
    // A directory that may be searched but not read: its names can still be
    // reached from a descriptor that only stands for it.
    if (fd < 0 && errno == EACCES) {
        fd = posix::open_retrying(name, O_PATH | O_DIRECTORY);
    }
#endif
    opened.handle_ = fd;
    return opened;
}

std::optional<file_identity> directory::identity() const noexcept {
    struct stat status {};
    if (!is_open() || ::fstat(descriptor(handle_), &status) != 0) {
        return std::nullopt;
    }
    return file_identity{static_cast<std::uint64_t>(status.st_dev),
                         static_cast<std::uint64_t>(status.st_ino)};
}

file directory::create_new(const std::string& name, access mode) const {
    if (!is_open()) {
        return {};
    }
    const int at = descriptor(handle_);
    const int flags = access_flags(mode) | O_CREAT | O_EXCL | O_NOFOLLOW;
    int fd = posix::open_at_retrying(at, name.c_str(), flags, 0666);
    // O_EXCL fails on anything at the name, a dangling link included, and
    // opens none of it; once it is removed (unless another user owns it in a
    // sticky directory) the name is free for one more try.
    if (fd < 0 && errno == EEXIST && ::unlinkat(at, name.c_str(), 0) == 0) {
        fd = posix::open_at_retrying(at, name.c_str(), flags, 0666);
    }
    return file(fd);
}

file directory::create_replacing_file(const std::string& name) const {
    if (!is_open()) {
        return {};
    }
    const int at = descriptor(handle_);
    struct stat status {};
    if (::fstatat(at, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
        if (!S_ISREG(status.st_mode) || ::unlinkat(at, name.c_str(), 0) != 0) {
            return {};
        }
    }
    // Should anything have taken the name since, O_EXCL leaves it alone.
    return file(posix::open_at_retrying(
        at, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0666));
}

file directory::open_existing(const std::string& name, access mode) const {
    if (!is_open()) {
        return {};
    }
    return file(posix::open_at_retrying(descriptor(handle_), name.c_str(),
                                        access_flags(mode) | O_NOFOLLOW));
}

// fsync(2) needs no more than reading. Opened without waiting (O_NONBLOCK
// has no effect on a regular file) and kept only when it is a regular file.
file directory::open_for_sync(const std::string& name) const {
    if (!is_open()) {
        return {};
    }
    const int fd = posix::open_at_retrying(descriptor(handle_), name.c_str(),
                                           O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd >= 0 && !posix::is_regular(fd)) {
        ::close(fd);
        return {};
    }
    return file(fd);
}

path_kind directory::kind_of(const std::string& name) const noexcept {
    struct stat status {};
    if (!is_open()) {
        return path_kind::unknown;
    }
    if (::fstatat(descriptor(handle_), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        // A file where a directory should be on the way (ENOTDIR), or a name
        // too long to be any file's, holds nothing either.
        return errno == ENOENT || errno == ENOTDIR || errno == ENAMETOOLONG ? path_kind::absent
                                                                            : path_kind::unknown;
    }
    return kind_from(status);
}

std::optional<file_identity> directory::identity_of(const std::string& name) const noexcept {
    struct stat status {};
    if (!is_open() ||
        ::fstatat(descriptor(handle_), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        return std::nullopt;
    }
    return file_identity{static_cast<std::uint64_t>(status.st_dev),
                         static_cast<std::uint64_t>(status.st_ino)};
}

bool directory::rename_replacing(const std::string& from, const std::string& to) const noexcept {
    return is_open() &&
           ::renameat(descriptor(handle_), from.c_str(), descriptor(handle_), to.c_str()) == 0;
}

bool directory::remove_file(const std::string& name) const noexcept {
    return is_open() && ::unlinkat(descriptor(handle_), name.c_str(), 0) == 0;
}

void directory::sync() const noexcept {
    if (is_open()) {
        ::fsync(descriptor(handle_));
    }
}

} // namespace tarvane::platform
