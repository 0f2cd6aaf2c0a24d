#pragma once

#include "platform/file_identity.hpp"

#include <filesystem>
#include <optional>

// Looks at names by whole paths. Changes to names (creating, renaming,
// removing, and making them durable) are made through the directory that
// holds them (see directory.hpp).
namespace tarvane::platform {

// What stands at a name.
enum class path_kind {
    absent,    // no such name, or no such directory on the way to it
    regular,   // a regular file
    directory, // a directory
    link,      // a symbolic link (or another reparse point), itself
    other,     // a FIFO, a socket or a device
    unknown,   // the look itself failed (no permission on the way): something may be there
};

// What a path names once symbolic links are followed, as opening it would
// find it: never a link (a dangling one is absent).
path_kind kind_of_target(const std::filesystem::path& path) noexcept;

// The file that a path names once symbolic links are followed, as opening it
// would find it; nothing where no file can be looked at there.
std::optional<file_identity> identity_of_target(const std::filesystem::path& path) noexcept;

// Whether another program holds the file at `path` open in a way that keeps
// it from being renamed or replaced: on Windows, an opening that does not
// share deletion (QGIS and Terrain Builder keep shapefiles open so). False
// where open files can always be replaced (POSIX), and when nothing is there.
bool held_open_elsewhere(const std::filesystem::path& path) noexcept;

} // namespace tarvane::platform
