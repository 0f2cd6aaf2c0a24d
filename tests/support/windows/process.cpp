/*
 * Runs a child program to its end and collects its exit code and both output streams. The command
 * line is quoted and three pipes are made first; then the child is created suspended, under a
 * lock, while the requested environment is in place. Once its limits are set it is resumed. One
 * helper thread feeds standard input and another reads standard error, while the calling thread
 * reads standard output. The exit code is fetched after the streams have ended and the process has
 * finished.
 */
#include "support/process.hpp"

#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>
#include <windows.h>

// The Windows form of the test runner: CreateProcessW with pipes for the
// three standard streams. What only fork can do (options.in_child) is not
// offered here: the tests that need it are POSIX-only.
namespace tarvane::testing {

namespace {

// Owns one Win32 handle. Both null and INVALID_HANDLE_VALUE count as empty, since Windows calls
// report failure with one or the other. A handle can be moved into a new object, which leaves the
// source null, but not assigned.
struct handle {
    HANDLE value = nullptr;

    handle() = default;
    explicit handle(HANDLE h) : value(h) {}
    handle(handle&& other) noexcept : value(std::exchange(other.value, nullptr)) {}
    ~handle() { reset(); }
    handle(const handle&) = delete;
    handle& operator=(const handle&) = delete;
    void reset() {
        if (value != nullptr && value != INVALID_HANDLE_VALUE) {
            ::CloseHandle(value);
        }
        // Nulling the value lets the destructor run after an early reset without closing the
        // handle twice.
        value = nullptr;
    }
};

// Converts UTF-8 to UTF-16 in two passes: the first call measures, the second fills. The length is
// passed explicitly, so no terminating null is counted in the size.
std::wstring wide(const std::string& text) {
    // MultiByteToWideChar treats a length of 0 as an error, so empty text is answered here.
    if (text.empty()) {
        return {};
    }
    const int size =
        ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring result(static_cast<std::size_t>(size), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(),
                          size);
    return result;
}

// Quoted as CommandLineToArgvW and the C runtime take their arguments apart.
void append_argument(std::wstring& line, const std::wstring& argument) {
    if (!line.empty()) {
        line += L' ';
    }
    // An empty argument has to be quoted, or it would vanish from the line and shift those after
    // it.
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += argument;
        return;
    }
    line += L'"';
    // Backslashes are held back until the next character shows what they mean: they are literal
    // unless a quote follows.
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') {
            // Doubled backslashes stand for themselves and the extra one escapes the quote. For
            // a\"b one backslash is pending, so 1 * 2 + 1 = 3 are written and the result is
            // "a\\\"b".
            line.append(backslashes * 2 + 1, L'\\');
        } else {
            line.append(backslashes, L'\\');
        }
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

// Both handles must be empty on entry, as CreatePipe writes straight into them. The pipe starts
// with both ends inheritable, and the parent's end then loses that flag: a child that inherited
// the write end of its own input would never see that input end.
void make_pipe(handle& read_end, handle& write_end, bool child_reads) {
    SECURITY_ATTRIBUTES security{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    if (::CreatePipe(&read_end.value, &write_end.value, &security, 0) == 0) {
        throw std::runtime_error("CreatePipe failed");
    }
    // Only the child's end is inherited.
    ::SetHandleInformation(child_reads ? write_end.value : read_end.value, HANDLE_FLAG_INHERIT, 0);
}

// Reads until the pipe ends. ReadFile fails once the last write handle is closed and the data is
// used up, so a failure is the normal way out; other read errors end the text in the same way.
std::string drain(HANDLE from) {
    std::string text;
    char buffer[65536];
    DWORD got = 0;
    while (::ReadFile(from, buffer, sizeof buffer, &got, nullptr) != 0 && got > 0) {
        text.append(buffer, got);
    }
    return text;
}

// The environment is changed in this process around the start of the child,
// which inherits it; one child starts at a time.
class environment_changes {
public:
    // Notes the former value of each variable before changing it, with nullopt for one reported as
    // missing. A change without a value removes the variable.
    explicit environment_changes(
        const std::vector<std::pair<std::string, std::optional<std::string>>>& changes) {
        for (const auto& [name, value] : changes) {
            const std::wstring key = wide(name);
            std::wstring previous(32768, L'\0');
            const DWORD size = ::GetEnvironmentVariableW(key.c_str(), previous.data(),
                                                         static_cast<DWORD>(previous.size()));
            if (size == 0 && ::GetLastError() == ERROR_ENVVAR_NOT_FOUND) {
                saved_.push_back({key, std::nullopt});
            } else {
                previous.resize(size);
                saved_.push_back({key, previous});
            }
            ::SetEnvironmentVariableW(key.c_str(), value ? wide(*value).c_str() : nullptr);
        }
    }
    ~environment_changes() {
        // Undone in reverse so that a variable named twice gets its first value back. Setting A to
        // 1 and then to 2 saves the old value and then 1; going backwards restores 1 first and the
        // old value last.
        for (auto entry = saved_.rbegin(); entry != saved_.rend(); ++entry) {
            ::SetEnvironmentVariableW(entry->first.c_str(),
                                      entry->second ? entry->second->c_str() : nullptr);
        }
    }
    environment_changes(const environment_changes&) = delete;
    environment_changes& operator=(const environment_changes&) = delete;

private:
    std::vector<std::pair<std::wstring, std::optional<std::wstring>>> saved_;
};

// Held from the first change until the old values are back, because the environment belongs to the
// whole process.
std::mutex starting;

// The job object that holds the child to its limits, from before its first
// instruction (it is started suspended); none without limits. Closing the
// object ends no process: it has no kill-on-close limit.
handle limit(HANDLE process, const process_options::resource_limits& limits) {
    // Zero stands for no limit, and the empty handle returned here owns nothing.
    if (limits.cpu_seconds == 0 && limits.memory_bytes == 0) {
        return handle();
    }
    handle job(::CreateJobObjectW(nullptr, nullptr));
    if (job.value == nullptr) {
        throw std::runtime_error("run_process: cannot make a job object");
    }
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION information{};
    if (limits.cpu_seconds != 0) {
        information.BasicLimitInformation.LimitFlags |= JOB_OBJECT_LIMIT_PROCESS_TIME;
        // The limit counts user-mode time, not elapsed time: 2 seconds become 20,000,000 units.
        information.BasicLimitInformation.PerProcessUserTimeLimit.QuadPart =
            static_cast<LONGLONG>(limits.cpu_seconds) * 10'000'000; // in 100 ns
    }
    if (limits.memory_bytes != 0) {
        information.BasicLimitInformation.LimitFlags |= JOB_OBJECT_LIMIT_PROCESS_MEMORY;
        information.ProcessMemoryLimit = limits.memory_bytes;
    }
    // The child is still suspended at this point and would stay so once the exception leaves, so a
    // failure ends it first.
    if (::SetInformationJobObject(job.value, JobObjectExtendedLimitInformation, &information,
                                  sizeof information) == 0 ||
        ::AssignProcessToJobObject(job.value, process) == 0) {
        ::TerminateProcess(process, 127);
        throw std::runtime_error("run_process: cannot limit the child");
    }
    return job;
}

} // namespace

process_result run_process(const std::filesystem::path& executable,
                           const std::vector<std::string>& arguments,
                           const process_options& options) {
    if (options.in_child) {
        throw std::runtime_error("run_process: in_child needs fork, which Windows lacks");
    }
    // The tests name the programs of the build as on POSIX, without ".exe".
    std::filesystem::path program = std::filesystem::absolute(executable);
    // The ending is added only when the name has no extension and nothing exists under it as
    // given: build/tool becomes build/tool.exe unless a file build/tool is there.
    if (!program.has_extension() && !std::filesystem::exists(program)) {
        program += ".exe";
    }
    std::wstring line;
    // The first word of the command line is by convention the program, which the child sees as
    // argv[0].
    append_argument(line, program.wstring());
    for (const std::string& argument : arguments) {
        append_argument(line, wide(argument));
    }

    handle in_read, in_write, out_read, out_write, err_read, err_write;
    make_pipe(in_read, in_write, true);
    make_pipe(out_read, out_write, false);
    make_pipe(err_read, err_write, false);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in_read.value;
    startup.hStdOutput = out_write.value;
    startup.hStdError = err_write.value;
    PROCESS_INFORMATION child{};
    std::wstring directory;
    if (options.working_directory) {
        directory = std::filesystem::absolute(*options.working_directory).wstring();
    }
    BOOL started = FALSE;
    {
        const std::lock_guard<std::mutex> one_at_a_time(starting);
        // Declared after the lock and so destroyed before it: the old environment is back before
        // another start can begin.
        const environment_changes environment(options.environment);
        // CreateProcessW may write into the command line, hence the mutable buffer. Handle
        // inheritance is switched on for the three pipe ends in `startup`.
        started = ::CreateProcessW(
            program.wstring().c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED,
            nullptr, directory.empty() ? nullptr : directory.c_str(), &startup, &child);
    }

    // The parent has to drop its copies of the child's ends. While it held out_write or err_write,
    // those pipes would never end, and drain would hang after the child had gone.
    in_read.reset();
    out_write.reset();
    err_write.reset();
    process_result result;
    // A failed start is returned as a result, not thrown, with the status 127 that POSIX shells
    // give for a command not found.
    if (started == 0) {
        result.exited = true;
        result.exit_status = 127;
        result.err = "cannot start " + program.string() + "\n";
        return result;
    }
    const handle process(child.hProcess);
    const handle thread(child.hThread);
    const handle limits = limit(process.value, options.limits);
    ::ResumeThread(thread.value);

    std::atomic<bool> finished{false};
    std::thread watcher;
    // The callback runs beside the child. `finished` turns true once both outputs have ended and
    // the input writer is done; the callback must return after that, or the join below never does.
    if (options.while_running) {
        watcher = std::thread(
            [&] { options.while_running(static_cast<pid_t>(child.dwProcessId), finished); });
    }
    // Standard error needs its own reader: a child blocked on a full error pipe would otherwise
    // never end the standard output that this thread waits for.
    std::thread error_reader([&] { result.err = drain(err_read.value); });
    std::thread input_writer([&] {
        DWORD put = 0;
        // A child may exit without reading all its input. The write then fails, and that is
        // deliberately not treated as an error.
        if (!options.input.empty()) {
            ::WriteFile(in_write.value, options.input.data(),
                        static_cast<DWORD>(options.input.size()), &put, nullptr);
        }
        // Closing the write end gives the child its end of input; without it a child that reads to
        // the end would never finish.
        in_write.reset();
    });
    result.out = drain(out_read.value);
    error_reader.join();
    input_writer.join();
    finished.store(true);
    if (watcher.joinable()) {
        watcher.join();
    }
    ::WaitForSingleObject(process.value, INFINITE);
    DWORD code = 0;
    ::GetExitCodeProcess(process.value, &code);
    // Windows has no ending by signal, so a child stopped by its limits also counts as exited,
    // with the code the system gave it.
    result.exited = true;
    result.exit_status = static_cast<int>(code);
    return result;
}

// GDAL's tools are not part of the Windows test environment.
std::optional<process_result> ogrinfo_summary(const std::filesystem::path&) {
    return std::nullopt;
}

} // namespace tarvane::testing
