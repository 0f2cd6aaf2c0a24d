#pragma once

#include <string>

namespace tarvane {

// The most threads a job starts, whatever TARVANE_THREADS asks for.
constexpr unsigned max_threads = 256;

// The number of threads for a job: `override_text` (the value of
// TARVANE_THREADS, or null when it is not set) when it is a whole number from
// 1 to `max_threads`, else `cores`. An empty value counts as not set; any
// other value that is not such a number gives `warning` a whole line for the
// run log.
struct thread_choice {
    unsigned threads = 1;
    std::string warning;
};
thread_choice choose_thread_count(const char* override_text, unsigned cores);
// The same with the cores counted by platform::available_cores, which reads
// the affinity mask and the CPU quotas only when `override_text` does not
// decide.
thread_choice choose_thread_count(const char* override_text);

} // namespace tarvane
