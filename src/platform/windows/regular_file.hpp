#pragma once

#include "platform/file.hpp"
#include "platform/windows/handle.hpp"

#include <optional>
#include <string>
#include <windows.h>

namespace tarvane::platform::windows {

inline DWORD desired_access(access mode) noexcept {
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

// The file at a name, looked at on the open handle. A device (NUL, CON, a
// serial port) has no file information and a disk file type of its own.
inline bool is_regular(HANDLE handle, bool link_refused) noexcept {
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
inline HANDLE open_regular(const std::wstring& path, DWORD access_rights, DWORD disposition,
                           bool link_refused) noexcept {
    const DWORD flags = FILE_ATTRIBUTE_NORMAL | (link_refused ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
    HANDLE handle = open_handle(path, access_rights, share_all, disposition, flags);
    if (handle != INVALID_HANDLE_VALUE && !is_regular(handle, link_refused)) {
        ::CloseHandle(handle);
        return INVALID_HANDLE_VALUE;
    }
    return handle;
}

// The file identity of an open handle: its volume and its index there.
inline bool identity_of_handle(HANDLE handle, file_identity& identity) noexcept {
    BY_HANDLE_FILE_INFORMATION information{};
    if (::GetFileInformationByHandle(handle, &information) == 0) {
        return false;
    }
    const std::uint64_t index =
        (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
    identity = file_identity{information.dwVolumeSerialNumber, index};
    return true;
}

// The identity of the file that `handle` was just opened on, which is closed
// here; none when it could not be opened or asked.
inline std::optional<file_identity> identity_of_opened(HANDLE handle) noexcept {
    if (handle == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    file_identity identity;
    const bool known = identity_of_handle(handle, identity);
    ::CloseHandle(handle);
    return known ? std::optional<file_identity>(identity) : std::nullopt;
}

} // namespace tarvane::platform::windows
