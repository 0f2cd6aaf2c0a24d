#pragma once

#include "platform/file.hpp"
#include "platform/file_identity.hpp"
#include "platform/file_system.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace tarvane::platform {

// A directory held open, owned, and the names in it. Every file created,
// opened, renamed or removed through it is one of that directory, whatever
// becomes of the path it was opened by: the directory renamed away and a
// link to another put in its place changes nothing for the names here.
//
// POSIX holds a descriptor of the directory and resolves each name from it
// (openat, renameat, unlinkat). Windows holds a handle opened without delete
// sharing, so that the directory can neither be moved nor removed while it is
// held, and reaches its names through the handle-relative forms or the full
// path of the held directory, which cannot change meanwhile. A directory that
// failed to open is not open (see is_open()), and every call on it fails.
//
// A name is a path relative to the directory, nearly always one file name;
// its last component is never followed where it is a symbolic link.
class directory {
public:
    // Holds nothing.
    directory() noexcept = default;
    ~directory();
    directory(directory&& other) noexcept;
    directory& operator=(directory&& other) noexcept;
    directory(const directory&) = delete;
    directory& operator=(const directory&) = delete;

    // The directory at `path`, symbolic links followed; something other than
    // a directory there is not opened. A directory that may be searched but
    // not listed is held too, where the system allows it (Linux): its names
    // can be reached, but it may be neither synced nor locked.
    [[nodiscard]] static directory open(const std::filesystem::path& path);

    bool is_open() const noexcept { return handle_ != no_handle; }
    // The path that the directory was opened by, as given.
    const std::filesystem::path& path() const noexcept { return path_; }
    // The directory itself.
    std::optional<file_identity> identity() const noexcept;

    // A new, empty file. Whatever already stands at the name (a file, a link,
    // a FIFO) is neither opened nor followed: it is removed and the file
    // created again, and where it can't be removed no file is created.
    [[nodiscard]] file create_new(const std::string& name, access mode) const;
    // A new, empty file for writing where nothing but a regular file stands:
    // that file is removed first, so that its other names (a hard link
    // elsewhere) keep their contents, while anything else at the name (a
    // link, a FIFO, a device, a directory) is left as it is and no file is
    // created. Opening never waits.
    [[nodiscard]] file create_replacing_file(const std::string& name) const;
    // An existing file of any kind, never through a link, opened as it is:
    // meant for files the process created itself, as the opening of a FIFO
    // would wait for its other end.
    [[nodiscard]] file open_existing(const std::string& name, access mode) const;
    // An existing regular file, opened again only to be synced: never through
    // a link, and never waiting. Its access is what the system needs for a
    // sync (reading suffices on POSIX; Windows flushes only a file open for
    // writing).
    [[nodiscard]] file open_for_sync(const std::string& name) const;

    // What stands at the name, itself (a link is not followed).
    path_kind kind_of(const std::string& name) const noexcept;
    // The file at the name, itself (a link's own identity, not its target's).
    std::optional<file_identity> identity_of(const std::string& name) const noexcept;

    // Renames `from` to `to` in one step, replacing a file at `to`. The new
    // name is durable once the directory is synced, or at once where the
    // system writes renames through as it makes them.
    bool rename_replacing(const std::string& from, const std::string& to) const noexcept;
    // Removes the file at the name; a link there is removed itself, never
    // followed, and a directory is not removed.
    bool remove_file(const std::string& name) const noexcept;
    // Makes the renames and removals in the directory durable: once it
    // returns they survive a crash. Best effort; the changes are made whether
    // or not this succeeds.
    void sync() const noexcept;

    // The system's own handle, for the few calls made outside this class
    // (taking a lock on the directory, removing a file where no allocation
    // may be made).
    std::intptr_t native_handle() const noexcept { return handle_; }

private:
    static constexpr std::intptr_t no_handle = -1;

    std::intptr_t handle_ = no_handle;
    std::filesystem::path path_;
};

} // namespace tarvane::platform
