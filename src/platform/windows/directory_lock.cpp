#include "platform/directory_lock.hpp"

#include "platform/windows/handle.hpp"

namespace tarvane::platform {

// The directory is opened without delete sharing: while the lock is held it
// can be neither removed nor moved or renamed (a rename of the directory, or
// of one above it, needs delete access to it). The lock itself is a byte
// range lock on that handle, which the system drops when the process ends,
// however it ends.
directory_lock::directory_lock(const std::filesystem::path& directory) {
    HANDLE handle =
        windows::open_handle(directory.wstring(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
    if (handle == INVALID_HANDLE_VALUE) {
        return;
    }
    OVERLAPPED whole{};
    if (::LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD,
                     MAXDWORD, &whole) != 0) {
        handle_ = reinterpret_cast<std::intptr_t>(handle);
        state_ = lock_state::held;
        return;
    }
    const DWORD error = ::GetLastError();
    if (error == ERROR_LOCK_VIOLATION || error == ERROR_SHARING_VIOLATION) {
        state_ = lock_state::taken;
    }
    ::CloseHandle(handle);
}

directory_lock::~directory_lock() {
    if (handle_ != -1) {
        ::CloseHandle(windows::as_handle(handle_));
    }
}

} // namespace tarvane::platform
