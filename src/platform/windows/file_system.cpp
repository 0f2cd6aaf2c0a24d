#include "platform/file_system.hpp"

#include "platform/windows/file_attributes.hpp"
#include "platform/windows/handle.hpp"

#include <windows.h>

namespace tarvane::platform {

namespace windows {

path_kind kind_from_attributes(DWORD attributes, DWORD error) noexcept {
    if (attributes == INVALID_FILE_ATTRIBUTES) {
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

path_kind kind_of(const std::filesystem::path& path) noexcept {
    const DWORD attributes = ::GetFileAttributesW(path.wstring().c_str());
    return windows::kind_from_attributes(
        attributes, attributes == INVALID_FILE_ATTRIBUTES ? ::GetLastError() : ERROR_SUCCESS);
}

// Written through: the rename is on disk when the call returns, so there is
// no directory to sync afterwards.
bool rename_replacing(const std::filesystem::path& from, const std::filesystem::path& to) noexcept {
    return ::MoveFileExW(from.wstring().c_str(), to.wstring().c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

// DeleteFileW removes a symbolic link itself; a junction or a directory link
// is a directory to the system and goes with RemoveDirectoryW, which removes
// the link and never its target. A real directory is left alone.
bool remove_file(const std::filesystem::path& path) noexcept {
    const std::wstring name = path.wstring();
    const DWORD attributes = ::GetFileAttributesW(name.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
               ::RemoveDirectoryW(name.c_str()) != 0;
    }
    return ::DeleteFileW(name.c_str()) != 0;
}

// Opened as the commit's rename would open it, for deletion, and closed at
// once: a sharing violation is another program's handle.
bool held_open_elsewhere(const std::filesystem::path& path) noexcept {
    const HANDLE handle =
        windows::open_handle(path.wstring(), DELETE, windows::share_all, OPEN_EXISTING,
                             FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS);
    if (handle == INVALID_HANDLE_VALUE) {
        return ::GetLastError() == ERROR_SHARING_VIOLATION;
    }
    ::CloseHandle(handle);
    return false;
}

// Renames are written through as they are made (rename_replacing), and a
// removal is recorded by the file system's journal; there is nothing to sync.
void sync_directory(const std::filesystem::path&) noexcept {}

} // namespace tarvane::platform
