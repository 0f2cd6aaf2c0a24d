/*
 * Wraps a Windows file handle that the object owns: a move empties the source, and the destructor
 * closes what is still held. read, write and seek share the position kept in the object, and make
 * one system call at most, so a caller must expect a short count. read_at and write_at take their
 * offset from the caller, leave that position alone and loop until the whole count is done, the
 * file ends or a call fails.
 */
#include "platform/file.hpp"

#include "platform/windows/handle.hpp"
#include "platform/windows/regular_file.hpp"

#include <algorithm>
#include <limits>
#include <utility>

namespace tarvane::platform {

// Every read and write is positional (an OVERLAPPED offset on a synchronous
// handle), the current position kept in the object: a positional call moves
// the handle's own position on Windows, so it could not be left alone.

namespace {

using windows::as_handle;

// ReadFile and WriteFile count in DWORDs.
constexpr std::size_t max_transfer = std::size_t{1} << 30;

OVERLAPPED at_offset(std::uint64_t offset) noexcept {
    OVERLAPPED overlapped{};
    // The offset is split into two 32-bit halves: 5 GiB (0x140000000) gives Offset 0x40000000 and
    // OffsetHigh 1.
    overlapped.Offset = static_cast<DWORD>(offset);
    overlapped.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return overlapped;
}

} // namespace

file::~file() {
    if (is_open()) {
        ::CloseHandle(as_handle(handle_));
    }
}

file::file(file&& other) noexcept
    : handle_(std::exchange(other.handle_, no_handle)),
      position_(std::exchange(other.position_, 0)) {}

file& file::operator=(file&& other) noexcept {
    if (this != &other) {
        // The old handle moves into a local that closes it on leaving this block, after the new
        // one is in place. Without the self-check, assigning an object to itself would close its
        // own file.
        file closing(std::move(*this));
        handle_ = std::exchange(other.handle_, no_handle);
        position_ = std::exchange(other.position_, 0);
    }
    return *this;
}

file file::open_for_reading(const std::filesystem::path& path, links link) {
    return file(windows::as_value(windows::open_regular(path.wstring(), GENERIC_READ, OPEN_EXISTING,
                                                        link == links::refused)));
}

std::optional<std::size_t> file::read(void* buffer, std::size_t count) {
    OVERLAPPED overlapped = at_offset(position_);
    DWORD got = 0;
    if (::ReadFile(as_handle(handle_), buffer, static_cast<DWORD>(std::min(count, max_transfer)),
                   &got, &overlapped) == 0) {
        // With an OVERLAPPED offset, a read starting at or past the end fails with
        // ERROR_HANDLE_EOF instead of succeeding with 0 bytes. It is turned into a count of 0, so
        // that an empty result means only an error.
        if (::GetLastError() != ERROR_HANDLE_EOF) {
            return std::nullopt;
        }
        got = 0;
    }
    position_ += got;
    return static_cast<std::size_t>(got);
}

std::optional<std::size_t> file::write(const void* data, std::size_t count) {
    OVERLAPPED overlapped = at_offset(position_);
    DWORD put = 0;
    if (::WriteFile(as_handle(handle_), data, static_cast<DWORD>(std::min(count, max_transfer)),
                    &put, &overlapped) == 0) {
        return std::nullopt;
    }
    position_ += put;
    return static_cast<std::size_t>(put);
}

bool file::seek(std::uint64_t position) {
    // File offsets are signed 64-bit numbers to the system, so larger values are refused and the
    // position stays as it was. A position past the end of the file is accepted.
    if (position > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        return false;
    }
    position_ = position;
    return true;
}

read_result file::read_at(void* buffer, std::size_t count, std::uint64_t offset) const {
    auto* bytes = static_cast<unsigned char*>(buffer);
    read_result result;
    // A request of 2.5 GiB takes at least three calls, since each moves 1 GiB at most. A count of
    // 0 makes no call and is no failure.
    while (result.count < count) {
        OVERLAPPED overlapped = at_offset(offset + result.count);
        DWORD got = 0;
        if (::ReadFile(as_handle(handle_), bytes + result.count,
                       static_cast<DWORD>(std::min(count - result.count, max_transfer)), &got,
                       &overlapped) == 0) {
            // Reaching the end is not a failure: the caller sees it as a count below the one asked
            // for. Bytes read before an error stay counted.
            result.failed = ::GetLastError() != ERROR_HANDLE_EOF;
            break;
        }
        if (got == 0) {
            break; // the file ends here
        }
        result.count += got;
    }
    return result;
}

bool file::write_at(const void* data, std::size_t count, std::uint64_t offset) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::size_t done = 0;
    while (done < count) {
        OVERLAPPED overlapped = at_offset(offset + done);
        DWORD put = 0;
        if (::WriteFile(as_handle(handle_), bytes + done,
                        static_cast<DWORD>(std::min(count - done, max_transfer)), &put,
                        &overlapped) == 0 ||
            put == 0) {
            // A call that succeeds but writes nothing counts as failure too, or the loop would
            // never end. Earlier pieces may already be in the file by then.
            return false;
        }
        done += put;
    }
    return true;
}

std::optional<std::uint64_t> file::size() const {
    LARGE_INTEGER size{};
    if (::GetFileSizeEx(as_handle(handle_), &size) == 0) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(size.QuadPart);
}

std::optional<file_identity> file::identity() const {
    file_identity identity;
    if (!windows::identity_of_handle(as_handle(handle_), identity)) {
        return std::nullopt;
    }
    return identity;
}

bool file::sync() {
    return ::FlushFileBuffers(as_handle(handle_)) != 0;
}

// Windows writes a file's dirty pages out on its own schedule; there is no
// call that starts it for a range without waiting.
void file::start_writeback(std::uint64_t, std::uint64_t) noexcept {}

bool file::close() noexcept {
    if (!is_open()) {
        return false;
    }
    // The handle is given up before the result is known, so the destructor does not close it a
    // second time even when this call fails.
    return ::CloseHandle(as_handle(std::exchange(handle_, no_handle))) != 0;
}

} // namespace tarvane::platform
