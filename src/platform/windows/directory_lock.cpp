#include "platform/directory_lock.hpp"

#include "platform/windows/handle.hpp"

#include <string>

namespace tarvane::platform {

namespace {

// A mutex named after the directory's identity on its volume: every name of
// the directory (a drive letter, a share, a mount point) finds the same one.
// Used where the file system keeps no byte-range locks on directories (Wine,
// and volumes that refuse them); the system drops it with the process too.
enum class guard_result { held, taken, unavailable };

guard_result take_named_guard(HANDLE directory, HANDLE& guard) {
    BY_HANDLE_FILE_INFORMATION information{};
    if (::GetFileInformationByHandle(directory, &information) == 0) {
        return guard_result::unavailable;
    }
    const std::wstring name = L"Local\\tarvane-destination-" +
                              std::to_wstring(information.dwVolumeSerialNumber) + L"-" +
                              std::to_wstring(information.nFileIndexHigh) + L"-" +
                              std::to_wstring(information.nFileIndexLow);
    guard = ::CreateMutexW(nullptr, FALSE, name.c_str());
    if (guard == nullptr) {
        return guard_result::unavailable;
    }
    if (::GetLastError() == ERROR_ALREADY_EXISTS) {
        ::CloseHandle(guard);
        guard = nullptr;
        return guard_result::taken;
    }
    return guard_result::held;
}

} // namespace

// The directory is opened without delete sharing: while the lock is held it
// can be neither removed nor moved or renamed (a rename of the directory, or
// of one above it, needs delete access to it). The lock itself is a byte
// range lock on that handle (LockFileEx), or where the file system refuses
// one on a directory, the named mutex above.
//
// The lock takes a handle of its own, opened by the held directory's path,
// which names the held directory for as long as it is held (it can't be
// moved meanwhile): the lock lasts as long as this object, whatever becomes
// of the held handle.
directory_lock::directory_lock(const directory& held) {
    if (!held.is_open()) {
        return;
    }
    HANDLE handle = windows::open_handle(
        held.path().empty() ? std::wstring(L".") : held.path().wstring(), GENERIC_READ,
        FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
    if (handle == INVALID_HANDLE_VALUE) {
        return;
    }
    // FILE_FLAG_BACKUP_SEMANTICS opens a regular file as well.
    BY_HANDLE_FILE_INFORMATION information{};
    if (::GetFileInformationByHandle(handle, &information) == 0 ||
        (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        ::CloseHandle(handle);
        return;
    }
    OVERLAPPED whole{};
    if (::LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD,
                     MAXDWORD, &whole) != 0) {
        handle_ = reinterpret_cast<std::intptr_t>(handle);
        state_ = lock_state::held;
        return;
    }
    if (::GetLastError() == ERROR_LOCK_VIOLATION) {
        state_ = lock_state::taken;
        ::CloseHandle(handle);
        return;
    }
    HANDLE guard = nullptr;
    switch (take_named_guard(handle, guard)) {
    case guard_result::held:
        handle_ = reinterpret_cast<std::intptr_t>(handle);
        guard_ = reinterpret_cast<std::intptr_t>(guard);
        state_ = lock_state::held;
        return;
    case guard_result::taken:
        state_ = lock_state::taken;
        break;
    case guard_result::unavailable:
        break;
    }
    ::CloseHandle(handle);
}

directory_lock::~directory_lock() {
    if (guard_ != -1) {
        ::CloseHandle(windows::as_handle(guard_));
    }
    if (handle_ != -1) {
        ::CloseHandle(windows::as_handle(handle_));
    }
}

} // namespace tarvane::platform
