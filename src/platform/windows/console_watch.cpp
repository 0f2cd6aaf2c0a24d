#include "platform/interruption.hpp"
#include "platform/windows/console_events.hpp"

#include <csignal>

namespace tarvane::platform {

namespace windows {

int signal_for_console_event(DWORD event) noexcept {
    switch (event) {
    case CTRL_C_EVENT:
        return SIGINT;
    case CTRL_BREAK_EVENT:
        return SIGBREAK;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        return SIGTERM;
    default:
        return 0;
    }
}

BOOL WINAPI on_console_event(DWORD event) {
    const int signal = signal_for_console_event(event);
    if (signal == 0) {
        return FALSE;
    }
    interruption::request(signal);
    const interruption::lock held;
    if (!interruption::committed()) {
        interruption::end_process();
    }
    return TRUE;
}

} // namespace windows

// A process started with Ctrl+C ignored (SetConsoleCtrlHandler(nullptr,
// TRUE) inherited, or a new process group) never sees the event: it stays
// ignored.
void interruption::watch_console() noexcept {
    ::SetConsoleCtrlHandler(windows::on_console_event, TRUE);
}

} // namespace tarvane::platform
