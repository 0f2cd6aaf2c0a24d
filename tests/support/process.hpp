#pragma once

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace tarvane::testing {

struct process_options {
    // The child's working directory; the parent's when unset.
    std::optional<std::filesystem::path> working_directory;
    // Runs in the child after fork, before exec (for setrlimit and the like).
    // Only async-signal-safe calls belong here: the test process may have
    // other threads.
    std::function<void()> in_child;
    // Limits on the child, 0 for none: processor seconds, so that a runaway
    // child is stopped rather than hang the suite, and memory, so that an
    // allocation far larger than the job needs fails. POSIX limits the
    // address space (setrlimit); Windows puts the child into a job object
    // that limits its committed memory (which Wine does not enforce).
    struct resource_limits {
        unsigned cpu_seconds = 0;
        std::size_t memory_bytes = 0;
    } limits;
    // Written to the child's standard input, which is then closed.
    std::string input;
    // Changes to the child's environment, which is otherwise the parent's:
    // each variable is set to its value, or removed where it has none.
    std::vector<std::pair<std::string, std::optional<std::string>>> environment;
    // Runs on a thread of its own while the child runs, with the child's
    // process id and a flag that turns true once the child has closed its
    // outputs (it is not reaped before this returns, so signalling it stays
    // safe).
    std::function<void(pid_t, const std::atomic<bool>& finished)> while_running;
};

struct process_result {
    bool exited = false;  // ended through exit (else killed by a signal)
    int exit_status = -1; // exit status when exited
    int signal = 0;       // terminating signal when not exited
    std::string out;      // everything written to standard output
    std::string err;      // everything written to standard error
};

// Runs `executable` with `arguments` (argv[1...]; argv[0] is the executable
// path) without a shell, waits for it, and captures both output streams.
// An executable that can't be started exits with status 127 and a message on
// its standard error. Throws std::runtime_error when no process can be made.
process_result run_process(const std::filesystem::path& executable,
                           const std::vector<std::string>& arguments,
                           const process_options& options = {});

// GDAL's summary of every layer of a vector file (`ogrinfo -so -al`), as a
// GIS user sees it; nullopt where GDAL's tools are not installed.
std::optional<process_result> ogrinfo_summary(const std::filesystem::path& file);

} // namespace tarvane::testing
