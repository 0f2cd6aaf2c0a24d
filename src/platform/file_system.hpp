#pragma once

#include <filesystem>

// Names in directories: looking at what stands at a name, renaming and
// removing, and making those changes durable. Each call takes whole paths;
// nothing is open while it runs, which some systems (Windows) need for a file
// to be renamed or removed.
namespace tarvane::platform {

// What stands at a path, looked at without following a symbolic link there.
enum class path_kind {
    absent,    // no such name, or no such directory on the way to it
    regular,   // a regular file
    directory, // a directory
    link,      // a symbolic link (or another reparse point), itself
    other,     // a FIFO, a socket or a device
    unknown,   // the look itself failed (no permission on the way): something may be there
};

path_kind kind_of(const std::filesystem::path& path) noexcept;

// Renames `from` to `to` in one step, replacing a file at `to`. The new name
// is durable once its directory is synced, or at once where the system
// writes renames through as it makes them.
bool rename_replacing(const std::filesystem::path& from, const std::filesystem::path& to) noexcept;

// Removes the file at `path`; a link there is removed itself, never
// followed, and a directory is not removed.
bool remove_file(const std::filesystem::path& path) noexcept;

// Makes the renames and removals in `directory` durable: once it returns
// they survive a crash. Best effort; the changes are made whether or not
// this succeeds.
void sync_directory(const std::filesystem::path& directory) noexcept;

} // namespace tarvane::platform
