#pragma once

#include <windows.h>

namespace tarvane::platform::windows {

// The signal number that stands for a console event in the interruption's
// state: SIGINT for Ctrl+C, SIGBREAK for Ctrl+Break, SIGTERM for the window
// closing, a log-off or a shutdown; 0 for an event that is no interruption.
int signal_for_console_event(DWORD event) noexcept;

// The console control handler: the system runs it on a thread of its own,
// which is ordinary thread context. It requests the interruption and, unless
// the outputs are in place, ends the process (interruption::end_process);
// after the commit it reports the event handled and the job ends on its own.
BOOL WINAPI on_console_event(DWORD event);

} // namespace tarvane::platform::windows
