#include "platform/interruption.hpp"

#include <algorithm>
#include <atomic>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>
#include <vector>

namespace tarvane::platform::interruption {

namespace {

// Never destroyed: the signal thread may still use them while the process
// exits.
pthread_mutex_t mutex = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;
std::atomic<int> requested_signal{0};
bool outputs_committed = false;

// A temporary file: its name in the directory held open as `directory`.
struct temporary {
    std::intptr_t directory;
    std::string name;

    bool operator==(const temporary&) const = default;
};

std::vector<temporary>& temporaries() {
    static auto* const files = new std::vector<temporary>();
    return *files;
}

constexpr char message[] = "Interrupted: the previous outputs are unchanged.\n";

} // namespace

lock::lock() noexcept {
    ::pthread_mutex_lock(&mutex);
}

lock::~lock() {
    ::pthread_mutex_unlock(&mutex);
}

void add_temporary(const directory& where, const std::string& name) {
    const interruption::lock held;
    temporaries().push_back({where.native_handle(), name});
}

void remove_temporary(const directory& where, const std::string& name) {
    const interruption::lock held;
    std::vector<temporary>& files = temporaries();
    const auto found =
        std::find(files.begin(), files.end(), temporary{where.native_handle(), name});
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

// Calls only unlinkat, write and _exit once it holds the lock: whatever state
// the job's threads are in, nothing of theirs runs on.
void end_process() noexcept {
    ::pthread_mutex_lock(&mutex); // held until the process is gone
    for (const temporary& file : temporaries()) {
        ::unlinkat(static_cast<int>(file.directory), file.name.c_str(), 0);
    }
    [[maybe_unused]] const auto written = ::write(STDERR_FILENO, message, sizeof message - 1);
    ::_exit(128 + requested_signal.load());
}

} // namespace tarvane::platform::interruption
