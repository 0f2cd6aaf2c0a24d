#include "platform/interruption.hpp"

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

std::vector<std::wstring>& temporaries() {
    static auto* const paths = new std::vector<std::wstring>();
    return *paths;
}

// The job's names are UTF-8, as the job file that they come from.
std::wstring wide(const std::string& path) {
    if (path.empty()) {
        return {};
    }
    const int size =
        ::MultiByteToWideChar(CP_UTF8, 0, path.data(), static_cast<int>(path.size()), nullptr, 0);
    std::wstring text(static_cast<std::size_t>(size), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, path.data(), static_cast<int>(path.size()), text.data(),
                          size);
    return text;
}

constexpr char message[] = "Interrupted: the previous outputs are unchanged.\n";

} // namespace

lock::lock() noexcept {
    mutex().lock();
}

lock::~lock() {
    mutex().unlock();
}

void add_temporary(const std::string& path) {
    const interruption::lock held;
    temporaries().push_back(wide(path));
}

void remove_temporary(const std::string& path) {
    const interruption::lock held;
    std::vector<std::wstring>& paths = temporaries();
    const auto found = std::find(paths.begin(), paths.end(), wide(path));
    if (found != paths.end()) {
        paths.erase(found);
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
    for (const std::wstring& path : temporaries()) {
        ::DeleteFileW(path.c_str());
    }
    DWORD written = 0;
    ::WriteFile(::GetStdHandle(STD_ERROR_HANDLE), message, sizeof message - 1, &written, nullptr);
    ::TerminateProcess(::GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
    for (;;) {
        ::Sleep(INFINITE);
    }
}

} // namespace tarvane::platform::interruption
