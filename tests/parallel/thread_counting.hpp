#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <iterator>
#include <thread>

namespace tarvane::testing {

// The threads of this process, as the system lists them.
inline std::size_t threads_of_process() {
    const std::filesystem::directory_iterator tasks("/proc/self/task");
    return static_cast<std::size_t>(std::distance(tasks, std::filesystem::directory_iterator()));
}

// The same once it no longer changes: threads that earlier tests joined may
// be listed a moment longer. ThreadSanitizer starts a thread of its own with
// the first thread the process starts: one is started first.
inline std::size_t settled_threads_of_process() {
    static const bool started_one = [] {
        std::thread([] {}).join();
        return true;
    }();
    static_cast<void>(started_one);
    std::size_t count = threads_of_process();
    for (int wait = 0; wait < 1000; ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const std::size_t again = threads_of_process();
        if (again == count) {
            break;
        }
        count = again;
    }
    return count;
}

// The same once it is `expected`, or after some seconds: a joined thread has
// ended, but the system may list it a moment longer.
inline std::size_t threads_of_process_once(std::size_t expected) {
    std::size_t count = threads_of_process();
    for (int wait = 0; wait < 1000 && count != expected; ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        count = threads_of_process();
    }
    return count;
}

} // namespace tarvane::testing
