/*
 * Runs a program in a forked child with its three standard streams on pipes, and reports what it
 * printed and how it ended. run_process builds argv, environment and pipes and forks; the child
 * redirects its streams, applies limits and execs. The parent gives up the ends the child uses,
 * lets exchange move bytes until its own three are closed, then reaps the child. A watcher thread
 * may run meanwhile, sharing the flag finished; it is joined before the reaping, so the process id
 * stays the child's while in use.
 */
#include "support/process.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <signal.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace tarvane::testing {

namespace {

// Owns both ends of a pipe. Closing sets an end to -1, so closing twice does nothing, and exchange
// can hand a closed end to poll, which ignores negative descriptors.
struct pipe_pair {
    int read_end = -1;
    int write_end = -1;

    pipe_pair() {
        int fds[2];
        // Close-on-exec drops the child's extra copies at execve; an inherited write end would
        // keep a pipe from reaching end of file.
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            throw std::runtime_error("pipe2 failed");
        }
        read_end = fds[0];
        write_end = fds[1];
    }
    ~pipe_pair() {
        close_read();
        close_write();
    }
    pipe_pair(const pipe_pair&) = delete;
    pipe_pair& operator=(const pipe_pair&) = delete;

    void close_read() {
        if (read_end >= 0) {
            ::close(read_end);
            read_end = -1;
        }
    }
    void close_write() {
        if (write_end >= 0) {
            ::close(write_end);
            write_end = -1;
        }
    }
};

void child_fail(const char* what) {
    // Taken first, because the writes below may change errno.
    const char* reason = std::strerror(errno);
    [[maybe_unused]] auto a = ::write(STDERR_FILENO, what, std::strlen(what));
    [[maybe_unused]] auto b = ::write(STDERR_FILENO, ": ", 2);
    [[maybe_unused]] auto c = ::write(STDERR_FILENO, reason, std::strlen(reason));
    [[maybe_unused]] auto d = ::write(STDERR_FILENO, "\n", 1);
    ::_exit(127);
}

// Pumps input into the child and both outputs out of it until all are closed.
void exchange(pipe_pair& in, pipe_pair& out, pipe_pair& err, const std::string& input,
              process_result& result) {
    std::size_t written = 0;
    // With no bytes to write, the n > 0 branch below would never close this end, and a child
    // reading its input would wait for end of file.
    if (input.empty()) {
        in.close_write();
    }
    char chunk[65536];
    while (in.write_end >= 0 || out.read_end >= 0 || err.read_end >= 0) {
        pollfd fds[3] = {
            {in.write_end, POLLOUT, 0}, {out.read_end, POLLIN, 0}, {err.read_end, POLLIN, 0}};
        if (::poll(fds, 3, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw std::runtime_error("poll failed");
        }
        if (fds[0].revents != 0) {
            const ssize_t n = ::write(in.write_end, input.data() + written, input.size() - written);
            if (n < 0 && errno != EINTR && errno != EAGAIN) {
                in.close_write(); // the child closed its input early
            } else if (n > 0) {
                written += static_cast<std::size_t>(n);
                if (written == input.size()) {
                    in.close_write();
                }
            }
        }
        for (int i = 1; i < 3; ++i) {
            if (fds[i].revents == 0) {
                continue;
            }
            pipe_pair& source = i == 1 ? out : err;
            // A hang-up without data also leads here: read then returns 0 and the end is closed.
            // Output longer than the chunk takes more rounds; 200000 bytes need at least four.
            const ssize_t n = ::read(source.read_end, chunk, sizeof chunk);
            if (n > 0) {
                (i == 1 ? result.out : result.err).append(chunk, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                source.close_read();
            }
        }
    }
}

} // namespace

process_result run_process(const std::filesystem::path& executable,
                           const std::vector<std::string>& arguments,
                           const process_options& options) {
    // Everything the child needs is prepared before fork: no allocation there.
    const std::string program = executable.string();
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    const std::string directory =
        options.working_directory ? options.working_directory->string() : std::string();
    std::vector<std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string variable = *entry;
        // Matching from position 0 with the "=" included compares whole names: a change to "HOME"
        // drops "HOME=/a" but keeps "HOMEDIR=/b". A dropped variable comes back below only if the
        // change has a value.
        const bool changed = std::any_of(
            options.environment.begin(), options.environment.end(),
            [&](const auto& change) { return variable.rfind(change.first + "=", 0) == 0; });
        if (!changed) {
            variables.push_back(variable);
        }
    }
    for (const auto& [name, value] : options.environment) {
        if (value) {
            variables.push_back(name + "=" + *value);
        }
    }
    // Filled only once variables is complete, since growth could move the strings and leave these
    // pointers dangling.
    std::vector<char*> envp;
    for (std::string& variable : variables) {
        envp.push_back(variable.data());
    }
    envp.push_back(nullptr);

    pipe_pair in, out, err;
    const pid_t pid = ::fork();
    if (pid < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid == 0) {
        // dup2 leaves close-on-exec off on its copies, so the three standard streams survive
        // execve.
        if (::dup2(in.read_end, STDIN_FILENO) < 0 || ::dup2(out.write_end, STDOUT_FILENO) < 0 ||
            ::dup2(err.write_end, STDERR_FILENO) < 0) {
            ::_exit(127);
        }
        // An empty directory stands for none. A relative executable path is resolved after this
        // change.
        if (!directory.empty() && ::chdir(directory.c_str()) != 0) {
            child_fail("chdir");
        }
        if (options.limits.cpu_seconds != 0) {
            const rlimit cpu{options.limits.cpu_seconds, options.limits.cpu_seconds};
            ::setrlimit(RLIMIT_CPU, &cpu);
        }
        if (options.limits.memory_bytes != 0) {
            const rlimit memory{options.limits.memory_bytes, options.limits.memory_bytes};
            ::setrlimit(RLIMIT_AS, &memory);
        }
        if (options.in_child) {
            options.in_child();
        }
        ::execve(program.c_str(), argv.data(), envp.data());
        child_fail("execve");
    }

    // The parent's copies must go: while it held a write end of out or err, read would never
    // report end of file and exchange would not finish.
    in.close_read();
    out.close_write();
    err.close_write();
    // A child that stops reading its input must not kill the test with SIGPIPE.
    struct sigaction ignore {};
    // The fork is already done, so the child does not inherit the ignored signal, which would
    // outlast execve.
    struct sigaction previous {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &previous);
    process_result result;
    std::atomic<bool> finished{false};
    std::thread watcher;
    if (options.while_running) {
        watcher = std::thread([&] { options.while_running(pid, finished); });
    }
    try {
        exchange(in, out, err, options.input, result);
    } catch (...) {
        finished = true;
        if (watcher.joinable()) {
            watcher.join();
        }
        ::sigaction(SIGPIPE, &previous, nullptr);
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        throw;
    }
    // Set before the join: a hook that loops until finished is true would otherwise never return.
    finished = true;
    if (watcher.joinable()) {
        watcher.join();
    }
    ::sigaction(SIGPIPE, &previous, nullptr);

    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            throw std::runtime_error("waitpid failed");
        }
    }
    // Exit code 3 gives exited true and exit_status 3; death by SIGKILL leaves exited false and
    // exit_status -1, with signal 9.
    if (WIFEXITED(status)) {
        result.exited = true;
        result.exit_status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
    return result;
}

// A missing tool gives nullopt; a run that fails still returns its exit status and messages.
std::optional<process_result> ogrinfo_summary(const std::filesystem::path& file) {
    const std::filesystem::path ogrinfo = "/usr/bin/ogrinfo";
    if (!std::filesystem::exists(ogrinfo)) {
        return std::nullopt;
    }
    return run_process(ogrinfo, {"-so", "-al", file.string()});
}

} // namespace tarvane::testing
