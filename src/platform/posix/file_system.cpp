#include "platform/file_system.hpp"

#include <cerrno>
#include <sys/stat.h>

namespace tarvane::platform {

path_kind kind_of_target(const std::filesystem::path& path) noexcept {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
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
    return path_kind::other;
}

// A POSIX rename replaces a name whoever holds its file open.
bool held_open_elsewhere(const std::filesystem::path&) noexcept {
    return false;
}

std::optional<file_identity> identity_of_target(const std::filesystem::path& path) noexcept {
    struct stat status {};
    if (::stat(path.empty() ? "." : path.c_str(), &status) != 0) {
        return std::nullopt;
    }
    return file_identity{static_cast<std::uint64_t>(status.st_dev),
                         static_cast<std::uint64_t>(status.st_ino)};
}

} // namespace tarvane::platform
