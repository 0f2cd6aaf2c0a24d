#include "platform/file_system.hpp"

#include "platform/posix/descriptor.hpp"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvane::platform {

path_kind kind_of(const std::filesystem::path& path) noexcept {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
        // A file where a directory should be on the way (ENOTDIR), or a name
        // too long to be any file's, holds nothing either.
        return errno == ENOENT || errno == ENOTDIR || errno == ENAMETOOLONG ? path_kind::absent
                                                                            : path_kind::unknown;
    }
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

bool rename_replacing(const std::filesystem::path& from, const std::filesystem::path& to) noexcept {
    return std::rename(from.c_str(), to.c_str()) == 0;
}

bool remove_file(const std::filesystem::path& path) noexcept {
    return ::unlink(path.c_str()) == 0;
}

void sync_directory(const std::filesystem::path& directory) noexcept {
    const int fd = posix::open_retrying(directory.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace tarvane::platform
