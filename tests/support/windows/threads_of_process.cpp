/*
 * Counts this process's threads from a system snapshot. Such a snapshot lists the threads of every
 * process, whatever process id is asked for, so entries are filtered by owner. The result is 0
 * when no snapshot can be taken.
 */
#include "support/threads_of_process.hpp"

// tlhelp32.h needs windows.h first.
// clang-format off
#include <windows.h>
#include <tlhelp32.h>
// clang-format on

namespace tarvane::testing {

std::size_t threads_of_process() {
    const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        return 0;
    }
    const DWORD process = ::GetCurrentProcessId();
    std::size_t count = 0;
    THREADENTRY32 entry{};
    // Thread32First fails unless the size is set beforehand.
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Thread32First(snapshot, &entry); more != 0;
         more = ::Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID == process) {
            ++count;
        }
    }
    ::CloseHandle(snapshot);
    return count;
}

} // namespace tarvane::testing
