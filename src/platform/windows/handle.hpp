#pragma once

#include <cstdint>
#include <string>
#include <windows.h>

namespace tarvane::platform::windows {

// The HANDLE kept in a platform object's std::intptr_t.
inline HANDLE as_handle(std::intptr_t handle) noexcept {
    return reinterpret_cast<HANDLE>(handle);
}

inline std::intptr_t as_value(HANDLE handle) noexcept {
    return handle == INVALID_HANDLE_VALUE ? -1 : reinterpret_cast<std::intptr_t>(handle);
}

// Every file is shared for reading, writing and deletion: other programs may
// look at it, and the job's own files can be renamed or removed while open
// (an interruption removes temporaries that a writer still holds).
constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// CreateFileW with the flags every opening here takes: never inherited by a
// program the process starts.
inline HANDLE open_handle(const std::wstring& path, DWORD access, DWORD share, DWORD disposition,
                          DWORD flags) noexcept {
    SECURITY_ATTRIBUTES security{sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
    return ::CreateFileW(path.c_str(), access, share, &security, disposition, flags, nullptr);
}

} // namespace tarvane::platform::windows
