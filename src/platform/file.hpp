#pragma once

#include "platform/file_identity.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>

namespace tarvane::platform {

// What may be done with an open file.
enum class access { read, write, read_write };

// Whether a symbolic link at the name opened is followed to its target, or
// makes the opening fail.
enum class links { followed, refused };

// What a positional read delivered: the bytes read, fewer than asked at the
// end of the file or when the read failed.
struct read_result {
    std::size_t count = 0;
    bool failed = false;
};

// An open file, owned: closed when the object goes, and never inherited by a
// program the process starts. Calls that a signal interrupts are retried.
// A file that failed to open is not open: see is_open().
//
// Some systems (Windows) neither rename nor remove a file that is open
// anywhere: a file is closed before its name is changed or removed.
class directory;

class file {
public:
    // Opens nothing.
    file() noexcept = default;
    ~file();
    file(file&& other) noexcept;
    file& operator=(file&& other) noexcept;
    file(const file&) = delete;
    file& operator=(const file&) = delete;

    // An existing regular file, read only. Anything else at the name (a
    // directory, a FIFO, a device, a socket) is refused, as seen on the open
    // file itself, so that the name cannot change between a look and the
    // opening. Opening never waits for a FIFO's writer, and never makes a
    // terminal the controlling terminal.
    [[nodiscard]] static file open_for_reading(const std::filesystem::path& path,
                                               links link = links::followed);
    // Files are created, and opened to be written, through the directory
    // that holds them (see directory.hpp).

    bool is_open() const noexcept { return handle_ != no_handle; }

    // At the current position, which moves on: one read of up to `count`
    // bytes (0 at the end of the file) or one write of up to `count`; null
    // when the system call fails.
    std::optional<std::size_t> read(void* buffer, std::size_t count);
    std::optional<std::size_t> write(const void* data, std::size_t count);
    // Moves the current position to `position`, which may lie past the end.
    bool seek(std::uint64_t position);

    // At `offset`, leaving the current position alone. A read goes on until
    // `count` bytes or the end of the file; a write puts all `count` bytes or
    // fails (a full disk, a file size limit).
    read_result read_at(void* buffer, std::size_t count, std::uint64_t offset) const;
    bool write_at(const void* data, std::size_t count, std::uint64_t offset);

    std::optional<std::uint64_t> size() const;
    std::optional<file_identity> identity() const;

    // Returns once the file's data is on disk.
    bool sync();
    // Starts writing `length` bytes from `offset` out to disk (up to the end
    // of the file when `length` is 0) and returns without waiting; where the
    // system offers no such thing, does nothing.
    void start_writeback(std::uint64_t offset, std::uint64_t length) noexcept;

    // False when closing reports a failure (of a write deferred until then);
    // the file is closed either way.
    bool close() noexcept;

    // The system's own handle (a file descriptor, a HANDLE), for the few
    // calls on the file that are made outside this class, such as mapping it.
    std::intptr_t native_handle() const noexcept { return handle_; }

private:
    friend class directory;
    static constexpr std::intptr_t no_handle = -1;

    explicit file(std::intptr_t handle) noexcept : handle_(handle) {}

    std::intptr_t handle_ = no_handle;
    // The current position, where the system's positional calls move the
    // handle's own (Windows): every read and write there names its offset.
    std::uint64_t position_ = 0;
};

} // namespace tarvane::platform
