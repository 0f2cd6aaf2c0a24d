#include "platform/directory.hpp"

#include "platform/path_text.hpp"
#include "platform/windows/file_attributes.hpp"
#include "platform/windows/handle.hpp"
#include "platform/windows/regular_file.hpp"

namespace tarvane::platform {

// The directory is held by a handle opened without delete sharing: while it
// is open the directory can be neither removed nor moved or renamed (a
// rename of the directory, or of one above it, needs delete access to it).
// Its path therefore names the held directory for as long as it is held, and
// every name is reached through that path joined with the name.

namespace {

using windows::as_handle;
using windows::share_all;

// Shared for reading and writing, so that the lock may open the directory
// again, and never for deletion.
constexpr DWORD held_sharing = FILE_SHARE_READ | FILE_SHARE_WRITE;

std::wstring full_name(const std::filesystem::path& directory, const std::string& name) {
    return (directory / path_from_utf8(name)).wstring();
}

path_kind kind_at(const std::wstring& path) noexcept {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return windows::kind_from_attributes(
        attributes, attributes == INVALID_FILE_ATTRIBUTES ? ::GetLastError() : ERROR_SUCCESS);
}

bool is_directory(HANDLE handle) noexcept {
    BY_HANDLE_FILE_INFORMATION information{};
    return ::GetFileInformationByHandle(handle, &information) != 0 &&
           (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

} // namespace

directory::~directory() {
    if (is_open()) {
        ::CloseHandle(as_handle(handle_));
    }
}

// FILE_FLAG_BACKUP_SEMANTICS opens a directory, and a regular file as well:
// that is turned down on the open handle.
directory directory::open(const std::filesystem::path& path) {
    directory opened;
    opened.path_ = path;
    const std::wstring name = path.empty() ? std::wstring(L".") : path.wstring();
    HANDLE handle = windows::open_handle(name, GENERIC_READ, held_sharing, OPEN_EXISTING,
                                         FILE_FLAG_BACKUP_SEMANTICS);
    if (handle != INVALID_HANDLE_VALUE && !is_directory(handle)) {
        ::CloseHandle(handle);
        handle = INVALID_HANDLE_VALUE;
    }
    opened.handle_ = windows::as_value(handle);
    return opened;
}

std::optional<file_identity> directory::identity() const noexcept {
    file_identity identity;
    if (!is_open() || !windows::identity_of_handle(as_handle(handle_), identity)) {
        return std::nullopt;
    }
    return identity;
}

file directory::create_new(const std::string& name, access mode) const {
    if (!is_open()) {
        return {};
    }
    const std::wstring path = full_name(path_, name);
    const auto create = [&] {
        return windows::open_handle(path, windows::desired_access(mode), share_all, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT);
    };
    HANDLE handle = create();
    // CREATE_NEW fails on anything at the name, a link included, and opens
    // none of it; once that is removed the name is free for one more try.
    if (handle == INVALID_HANDLE_VALUE &&
        (::GetLastError() == ERROR_FILE_EXISTS || ::GetLastError() == ERROR_ALREADY_EXISTS) &&
        ::DeleteFileW(path.c_str()) != 0) {
        handle = create();
    }
    return file(windows::as_value(handle));
}

file directory::create_replacing_file(const std::string& name) const {
    if (!is_open()) {
        return {};
    }
    const std::wstring path = full_name(path_, name);
    switch (kind_at(path)) {
    case path_kind::absent:
        break;
    case path_kind::regular:
        if (::DeleteFileW(path.c_str()) == 0) {
            return {};
        }
        break;
    default:
        return {};
    }
    // Should anything have taken the name since, CREATE_NEW leaves it alone.
    return file(windows::as_value(
        windows::open_handle(path, GENERIC_WRITE, share_all, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT)));
}

file directory::open_existing(const std::string& name, access mode) const {
    if (!is_open()) {
        return {};
    }
    return file(windows::as_value(
        windows::open_handle(full_name(path_, name), windows::desired_access(mode), share_all,
                             OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT)));
}

// FlushFileBuffers needs a handle open for writing.
file directory::open_for_sync(const std::string& name) const {
    if (!is_open()) {
        return {};
    }
    return file(windows::as_value(windows::open_regular(
        full_name(path_, name), GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING, true)));
}

path_kind directory::kind_of(const std::string& name) const noexcept {
    if (!is_open()) {
        return path_kind::unknown;
    }
    try {
        return kind_at(full_name(path_, name));
    } catch (...) {
        return path_kind::unknown;
    }
}

// The reparse point itself is opened, never its target; reading attributes
// is not subject to sharing, so a file held open elsewhere is looked at too.
std::optional<file_identity> directory::identity_of(const std::string& name) const noexcept {
    if (!is_open()) {
        return std::nullopt;
    }
    try {
        return windows::identity_of_opened(windows::open_handle(
            full_name(path_, name), FILE_READ_ATTRIBUTES, share_all, OPEN_EXISTING,
            FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS));
    } catch (...) {
        return std::nullopt;
    }
}

// Written through: the rename is on disk when the call returns, so there is
// no directory to sync afterwards.
bool directory::rename_replacing(const std::string& from, const std::string& to) const noexcept {
    if (!is_open()) {
        return false;
    }
    try {
        return ::MoveFileExW(full_name(path_, from).c_str(), full_name(path_, to).c_str(),
                             MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    } catch (...) {
        return false;
    }
}

// DeleteFileW removes a symbolic link itself; a junction or a directory link
// is a directory to the system and goes with RemoveDirectoryW, which removes
// the link and never its target. A real directory is left alone.
bool directory::remove_file(const std::string& name) const noexcept {
    if (!is_open()) {
        return false;
    }
    try {
        const std::wstring path = full_name(path_, name);
        const DWORD attributes = ::GetFileAttributesW(path.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
                   ::RemoveDirectoryW(path.c_str()) != 0;
        }
        return ::DeleteFileW(path.c_str()) != 0;
    } catch (...) {
        return false;
    }
}

// Renames are written through as they are made (rename_replacing), and a
// removal is recorded by the file system's journal; there is nothing to sync.
void directory::sync() const noexcept {}

} // namespace tarvane::platform
