#include "platform/interruption.hpp"

#include <algorithm>
#include <atomic>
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

std::vector<std::string>& temporaries() {
    static auto* const paths = new std::vector<std::string>();
    return *paths;
}

constexpr char message[] = "Interrupted: the previous outputs are unchanged.\n";

} // namespace

lock::lock() noexcept {
    ::pthread_mutex_lock(&mutex);
}

lock::~lock() {
    ::pthread_mutex_unlock(&mutex);
}

void add_temporary(const std::string& path) {
    const interruption::lock held;
    temporaries().push_back(path);
}

void remove_temporary(const std::string& path) {
    const interruption::lock held;
    std::vector<std::string>& paths = temporaries();
    const auto found = std::find(paths.begin(), paths.end(), path);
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

// Calls only unlink, write and _exit once it holds the lock: whatever state
// the job's threads are in, nothing of theirs runs on.
void end_process() noexcept {
    ::pthread_mutex_lock(&mutex); // held until the process is gone
    for (const std::string& path : temporaries()) {
        ::unlink(path.c_str());
    }
    [[maybe_unused]] const auto written = ::write(STDERR_FILENO, message, sizeof message - 1);
    ::_exit(128 + requested_signal.load());
}

} // namespace tarvane::platform::interruption
