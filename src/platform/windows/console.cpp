/*
 * Keeps a console window that would vanish with the program open until Enter is pressed, and does
 * so only when input is a console that no other process shares.
 */
#include "platform/console.hpp"

#include <cstdlib>
#include <windows.h>

namespace tarvane::platform {

namespace {

bool input_is_console() noexcept {
    const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    // The null device is a character file too, so the type alone does not settle it;
    // GetConsoleMode succeeds only on a console.
    return input != nullptr && input != INVALID_HANDLE_VALUE &&
           ::GetFileType(input) == FILE_TYPE_CHAR && ::GetConsoleMode(input, &mode) != 0;
}

// A console that Explorer made for the program has it alone attached; one
// of cmd or PowerShell has the shell too.
bool console_is_own() noexcept {
    DWORD processes[2];
    return ::GetConsoleProcessList(processes, 2) == 1;
}

} // namespace

std::string_view program_name() noexcept {
    return "tarvane.exe";
}

void wait_before_console_closes() noexcept {
    if (std::getenv("TARVANE_NO_PAUSE") != nullptr || !input_is_console() || !console_is_own()) {
        return;
    }
    constexpr char prompt[] = "Press Enter to close this window.\n";
    DWORD count = 0;
    ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), prompt, sizeof prompt - 1, &count, nullptr);
    const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    ::FlushConsoleInputBuffer(input);
    wchar_t typed[64];
    // Input longer than 64 characters arrives in pieces, so reading goes on until a piece ends the
    // line; a failed or empty read ends the wait.
    while (::ReadConsoleW(input, typed, 64, &count, nullptr) != 0 && count > 0) {
        if (typed[count - 1] == L'\n' || typed[count - 1] == L'\r') {
            return;
        }
    }
}

} // namespace tarvane::platform
