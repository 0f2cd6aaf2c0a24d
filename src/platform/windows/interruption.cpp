#include "platform/interruption.hpp"

#include "platform/windows/regular_file.hpp"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>
#include <windows.h>

namespace tarvane::platform::interruption {

namespace {

// Never destroyed: the console's handler thread may still use them while the
// process exits.
std::recursive_mutex& mutex() {
    static auto* const held = new std::recursive_mutex();
    return *held;
}

std::atomic<int> requested_signal{0};
bool outputs_committed = false;

// A temporary file: its name in the directory held open as `directory`, and
// its full path, made when it is registered so that the cleanup allocates
// nothing.
struct temporary {
    std::intptr_t directory;
    std::string name;
    std::wstring path;
};

std::vector<temporary>& temporaries() {
    static auto* const files = new std::vector<temporary>();
    return *files;
}

constexpr char message[] = "Interrupted: the previous outputs are unchanged.\n";

} // namespace

lock::lock() noexcept {
    mutex().lock();
}

lock::~lock() {
    mutex().unlock();
}

// The held directory's path names it for as long as it is held: it can't be
// moved meanwhile.
void add_temporary(const directory& where, const std::string& name) {
    const interruption::lock held;
    temporaries().push_back(
        {where.native_handle(), name, (where.path() / windows::wide(name)).wstring()});
}

void remove_temporary(const directory& where, const std::string& name) {
    const interruption::lock held;
    std::vector<temporary>& files = temporaries();
    const auto found = std::find_if(files.begin(), files.end(), [&](const temporary& file) {
        return file.directory == where.native_handle() && file.name == name;
    });
    if (found != files.end()) {
        files.erase(found);
    }
}

void request(int signal) noexcept {
    requested_signal.store(signal);
}

int requested() noexcept {
    return requested_signal.load();
}

void mark_committed() noexcept {
    outputs_committed = true;
}

bool committed() noexcept {
    return outputs_committed;
}

// Every file is opened with delete sharing, so a temporary that a writer
// still holds goes as well (once the process's handles close, at its end).
// The status is the one Windows gives a console program that Ctrl+C ended,
// whichever console event it was.
void end_process() noexcept {
    mutex().lock(); // held until the process is gone
    for (const temporary& file : temporaries()) {
        ::DeleteFileW(file.path.c_str());
    }
    DWORD written = 0;
    ::WriteFile(::GetStdHandle(STD_ERROR_HANDLE), message, sizeof message - 1, &written, nullptr);
    ::TerminateProcess(::GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
    for (;;) {
        ::Sleep(INFINITE);
    }
}

} // namespace tarvane::platform::interruption
