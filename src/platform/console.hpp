#pragma once

#include <string_view>

namespace tarvane::platform {

// The program's name as a user types it on this system: the usage line
// shows it ("tarvane", "tarvane.exe").
std::string_view program_name() noexcept;

// For the end of the process. Started on a console of its own (a job file
// dropped on the program in Explorer, or a double-click), the window would
// close with the process before its lines could be read: then, and only
// then, "Press Enter to close this window." is written and a line read from
// the console. Never with standard input redirected, nor when the console is
// shared with the program that started this one (cmd, PowerShell, a script),
// nor with the environment variable TARVANE_NO_PAUSE set. A terminal on
// POSIX outlives its programs: there it does nothing.
void wait_before_console_closes() noexcept;

} // namespace tarvane::platform
