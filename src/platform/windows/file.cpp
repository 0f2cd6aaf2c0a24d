#include "platform/file.hpp"

#include "platform/file_system.hpp"
#include "platform/windows/handle.hpp"

#include <algorithm>
#include <limits>
#include <utility>

namespace tarvane::platform {

// Every read and write is positional (an OVERLAPPED offset on a synchronous
// handle), the current position kept in the object: a positional call moves
// the handle's own position on Windows, so it could not be left alone.

namespace {

using windows::as_handle;
using windows::open_handle;
using windows::share_all;

// ReadFile and WriteFile count in DWORDs.
constexpr std::size_t max_transfer = std::size_t{1} << 30;

DWORD desired_access(access mode) noexcept {
    switch (mode) {
    case access::read:
        return GENERIC_READ;
    case access::write:
        return GENERIC_WRITE;
    case access::read_write:
        return GENERIC_READ | GENERIC_WRITE;
    }
    return GENERIC_READ;
}

OVERLAPPED at_offset(std::uint64_t offset) noexcept {
    OVERLAPPED overlapped{};
    overlapped.Offset = static_cast<DWORD>(offset);
    overlapped.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return overlapped;
}

// The file at a name, looked at on the open handle. A device (NUL, CON, a
// serial port) has no file information and a disk file type of its own.
bool is_regular(HANDLE handle, bool link_refused) noexcept {
    if (::GetFileType(handle) != FILE_TYPE_DISK) {
        return false;
    }
    BY_HANDLE_FILE_INFORMATION information{};
    if (::GetFileInformationByHandle(handle, &information) == 0) {
        return false;
    }
    const DWORD attributes = information.dwFileAttributes;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return false;
    }
    return !link_refused || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

// A regular file, opened on the name itself when links are refused (the
// reparse point is opened, not its target, and then turned down).
HANDLE open_regular(const std::wstring& path, DWORD access_rights, DWORD disposition,
                    bool link_refused) noexcept {
    const DWORD flags = FILE_ATTRIBUTE_NORMAL | (link_refused ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
    HANDLE handle = open_handle(path, access_rights, share_all, disposition, flags);
    if (handle != INVALID_HANDLE_VALUE && !is_regular(handle, link_refused)) {
        ::CloseHandle(handle);
        return INVALID_HANDLE_VALUE;
    }
    return handle;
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
        file closing(std::move(*this));
        handle_ = std::exchange(other.handle_, no_handle);
        position_ = std::exchange(other.position_, 0);
    }
    return *this;
}

file file::open_for_reading(const std::filesystem::path& path, links link) {
    return file(windows::as_value(
        open_regular(path.wstring(), GENERIC_READ, OPEN_EXISTING, link == links::refused)));
}

file file::open_existing(const std::filesystem::path& path, access mode) {
    return file(windows::as_value(open_handle(path.wstring(), desired_access(mode), share_all,
                                              OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT)));
}

file file::create_new(const std::filesystem::path& path, access mode) {
    const std::wstring name = path.wstring();
    const auto create = [&] {
        return open_handle(name, desired_access(mode), share_all, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT);
    };
    HANDLE handle = create();
    // CREATE_NEW fails on anything at the name, a link included, and opens
    // none of it; once that is removed the name is free for one more try.
    if (handle == INVALID_HANDLE_VALUE &&
        (::GetLastError() == ERROR_FILE_EXISTS || ::GetLastError() == ERROR_ALREADY_EXISTS) &&
        ::DeleteFileW(name.c_str()) != 0) {
        handle = create();
    }
    return file(windows::as_value(handle));
}

file file::create_or_empty(const std::filesystem::path& path) {
    const path_kind kind = kind_of(path);
    if (kind != path_kind::absent && kind != path_kind::regular) {
        return {};
    }
    // Checked on the open file as well: the name may have changed since.
    file opened(windows::as_value(open_regular(path.wstring(), GENERIC_WRITE, OPEN_ALWAYS, true)));
    if (!opened.is_open()) {
        return {};
    }
    FILE_END_OF_FILE_INFO end{};
    if (::SetFileInformationByHandle(as_handle(opened.handle_), FileEndOfFileInfo, &end,
                                     sizeof end) == 0) {
        return {};
    }
    return opened;
}

// FlushFileBuffers needs a handle open for writing.
file file::open_for_sync(const std::filesystem::path& path) {
    return file(windows::as_value(
        open_regular(path.wstring(), GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING, true)));
}

std::optional<std::size_t> file::read(void* buffer, std::size_t count) {
    OVERLAPPED overlapped = at_offset(position_);
    DWORD got = 0;
    if (::ReadFile(as_handle(handle_), buffer, static_cast<DWORD>(std::min(count, max_transfer)),
                   &got, &overlapped) == 0) {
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
    if (position > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        return false;
    }
    position_ = position;
    return true;
}

read_result file::read_at(void* buffer, std::size_t count, std::uint64_t offset) const {
    auto* bytes = static_cast<unsigned char*>(buffer);
    read_result result;
    while (result.count < count) {
        OVERLAPPED overlapped = at_offset(offset + result.count);
        DWORD got = 0;
        if (::ReadFile(as_handle(handle_), bytes + result.count,
                       static_cast<DWORD>(std::min(count - result.count, max_transfer)), &got,
                       &overlapped) == 0) {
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
    BY_HANDLE_FILE_INFORMATION information{};
    if (::GetFileInformationByHandle(as_handle(handle_), &information) == 0) {
        return std::nullopt;
    }
    const std::uint64_t index =
        (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
    return file_identity{information.dwVolumeSerialNumber, index};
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
    return ::CloseHandle(as_handle(std::exchange(handle_, no_handle))) != 0;
}

} // namespace tarvane::platform
