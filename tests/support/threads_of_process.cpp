/*
 * Counts this process's threads on Linux by walking /proc/self/task, which has one directory entry
 * per thread.
 */
#include "support/threads_of_process.hpp"

#include <filesystem>
#include <iterator>

namespace tarvane::testing {

std::size_t threads_of_process() {
    const std::filesystem::directory_iterator tasks("/proc/self/task");
    return static_cast<std::size_t>(std::distance(tasks, std::filesystem::directory_iterator()));
}

} // namespace tarvane::testing
