/*
 * Tells what stands at a path and which file it is, by attributes and short-lived handles, without
 * reading any contents. kind_from_attributes judges the name itself, so a link is reported as a
 * link, while kind_of_target and identity_of_target look at what the link leads to. Failures come
 * back as unknown or an empty result, with a missing file kept apart as absent.
 */
#include "platform/file_system.hpp"

#include "platform/windows/file_attributes.hpp"
#include "platform/windows/handle.hpp"
#include "platform/windows/regular_file.hpp"

#include <windows.h>

namespace tarvane::platform {

namespace windows {

path_kind kind_from_attributes(DWORD attributes, DWORD error) noexcept {
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        // Errors saying that nothing can stand at such a name count as absent. Any other, such as
        // a denied access, leaves open whether something is there, hence unknown.
        switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_BAD_PATHNAME:
        case ERROR_FILENAME_EXCED_RANGE:
        case ERROR_DIRECTORY:
            return path_kind::absent;
        default:
            return path_kind::unknown;
        }
    }
    // Tested before the directory bit, because a junction carries both and would otherwise pass
    // for a real directory.
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        return path_kind::link;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return path_kind::directory;
    }
    if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0) {
        return path_kind::other;
    }
    return path_kind::regular;
}

} // namespace windows

namespace {

std::wstring target_name(const std::filesystem::path& path) {
    return path.empty() ? std::wstring(L".") : path.wstring();
}

// The file a path names, links followed: the target is opened, and only its
// attributes are asked for, which no program's sharing mode refuses.
HANDLE open_target(const std::wstring& path) noexcept {
    return windows::open_handle(path, FILE_READ_ATTRIBUTES, windows::share_all, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS);
}

} // namespace

path_kind kind_of_target(const std::filesystem::path& path) noexcept {
    try {
        const std::wstring name = target_name(path);
        DWORD attributes = ::GetFileAttributesW(name.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) {
            return windows::kind_from_attributes(attributes, ::GetLastError());
        }
        if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
            // A link: what it leads to, a dangling one being absent.
            const HANDLE handle = open_target(name);
            if (handle == INVALID_HANDLE_VALUE) {
                // The error of the failed open goes through the same mapping: a target not found
                // gives absent, a refused one unknown.
                return windows::kind_from_attributes(INVALID_FILE_ATTRIBUTES, ::GetLastError());
            }
            BY_HANDLE_FILE_INFORMATION information{};
            const bool known = ::GetFileInformationByHandle(handle, &information) != 0;
            ::CloseHandle(handle);
            if (!known) {
                return path_kind::unknown;
            }
            attributes = information.dwFileAttributes;
        }
        // The reparse bit is masked out because the link has been followed by now; left in, it
        // would make the answer link again. A target with only the directory bit gives directory.
        return windows::kind_from_attributes(attributes & ~DWORD{FILE_ATTRIBUTE_REPARSE_POINT},
                                             ERROR_SUCCESS);
    } catch (...) {
        return path_kind::unknown;
    }
}

std::optional<file_identity> identity_of_target(const std::filesystem::path& path) noexcept {
    try {
        return windows::identity_of_opened(open_target(target_name(path)));
    } catch (...) {
        return std::nullopt;
    }
}

// Opened as the commit's rename would open it, for deletion, and closed at
// once: a sharing violation is another program's handle.
bool held_open_elsewhere(const std::filesystem::path& path) noexcept {
    const HANDLE handle =
        windows::open_handle(path.wstring(), DELETE, windows::share_all, OPEN_EXISTING,
                             FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS);
    if (handle == INVALID_HANDLE_VALUE) {
        // The open shares everything, so a violation means that some handle was opened without
        // delete sharing. Other errors, a missing file among them, answer false. Asking for DELETE
        // access removes nothing by itself.
        return ::GetLastError() == ERROR_SHARING_VIOLATION;
    }
    ::CloseHandle(handle);
    return false;
}

} // namespace tarvane::platform
