#include "platform/interruption.hpp"

#include "platform/common/interruption_registry.hpp"

#include <windows.h>

namespace tarvane::platform::interruption {

// Every file is opened with delete sharing, so a temporary that a writer
// still holds goes as well (once the process's handles close, at its end).
// The status is the one Windows gives a console program that Ctrl+C ended,
// whichever console event it was.
void end_process() noexcept {
    registry::mutex().lock(); // held until the process is gone
    for (const registry::temporary& file : registry::temporaries()) {
        ::DeleteFileW(file.path.c_str());
    }
    constexpr auto& message = registry::interrupted_message;
    DWORD written = 0;
    ::WriteFile(::GetStdHandle(STD_ERROR_HANDLE), message, sizeof message - 1, &written, nullptr);
    ::TerminateProcess(::GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
    for (;;) {
        ::Sleep(INFINITE);
    }
}

} // namespace tarvane::platform::interruption
