#include "app/entry_point.hpp"

#include "app/application.hpp"
#include "app/job_stack.hpp"
#include "app/signal_watch.hpp"
#include "app/thread_count.hpp"
#include "arma/exceptions.hpp"
#include "errors/application_exception.hpp"
#include "errors/shown_text.hpp"
#include "output/output_error.hpp"

#include <boost/filesystem/exception.hpp>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <iostream>
#include <new>
#include <string>
#include <unistd.h>

namespace tarvane {

namespace {

void report(const char* message) {
    std::cerr << message << std::endl;
}
void report(const std::string& message) {
    std::cerr << message << std::endl;
}

std::string describe(const boost::filesystem::filesystem_error& error) {
    std::string text = "File system error: " + error.code().message();
    if (!error.path1().empty()) {
        text += " (\"" + shown_text(error.path1().string()) + "\")";
    }
    return text + ".";
}

// Standard input, output and error that are closed at start are opened on
// /dev/null, so that no file the job opens takes their place (and receives
// the console's lines).
void open_closed_standard_streams() noexcept {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            // The lowest free descriptor, which is `fd` itself.
            const int opened = ::open("/dev/null", O_RDWR);
            if (opened >= 0 && opened != fd) {
                ::close(opened);
            }
        }
    }
}

// TARVANE_TEST_WORLD_PART_BYTES, when a whole number of at least 1: the test
// hook that takes small worlds through the parallel loader. Anything else
// leaves the default; users never set it.
std::uint64_t world_part_bytes() {
    const char* text = std::getenv("TARVANE_TEST_WORLD_PART_BYTES");
    std::uint64_t value = 0;
    if (text == nullptr) {
        return default_world_chunk_bytes;
    }
    const char* end = text + std::strlen(text);
    const auto [stop, error] = std::from_chars(text, end, value);
    return error == std::errc() && stop == end && value > 0 ? value : default_world_chunk_bytes;
}

int run_job(int argc, char* argv[], const thread_choice& threads) noexcept {
    // A file-size limit must show up as a failed write, reported like any
    // other, instead of killing the process half-way through its outputs.
    std::signal(SIGXFSZ, SIG_IGN);
    // A console that goes away (a closed pipe) is a sink that can no longer
    // take characters, not the end of the job.
    std::signal(SIGPIPE, SIG_IGN);
    // Every handler below reports in one line and ends the process with the
    // failure status: bad input never aborts the tool.
    try {
        try {
            application app;
            app.threads = threads;
            app.test_hooks.world_part_bytes = world_part_bytes();
            if (const char* pause = std::getenv("TARVANE_TEST_PAUSE_AFTER_LOADING")) {
                app.test_hooks.pause_after_loading = pause;
            }
            for (int i = 1; i < argc; ++i) {
                app.arguments.emplace_back(argv[i]);
            }
            return app.run();
        } catch (const application_exception& error) {
            report(error.message());
        } catch (const arma::format_exception& error) {
            report(error.message());
        } catch (const output_error& error) {
            report(error.message());
        } catch (const arma::internal_exception&) {
            report("Internal error: a file reader broke one of its own rules.");
        } catch (const arma::base_exception&) {
            report("Internal error: an unexpected error ended the job.");
        } catch (const boost::filesystem::filesystem_error& error) {
            report(describe(error));
        } catch (const std::bad_alloc&) {
            report("Out of memory.");
        } catch (const std::exception& error) {
            report("Unexpected error: " + shown_text(error.what()));
        } catch (...) {
            report("Unexpected error.");
        }
    } catch (...) {
        // Building a message failed too (memory is exhausted).
        report("Out of memory.");
    }
    return exit_status::failed;
}

} // namespace

int run_entry_point(int argc, char* argv[]) noexcept {
    open_closed_standard_streams();
    start_signal_watch();
    // Chosen before the job thread starts, whose malloc arena depends on it;
    // the job reports its warning, if any, in the run log.
    const thread_choice threads = choose_thread_count(std::getenv("TARVANE_THREADS"));
    return run_on_job_stack([&] { return run_job(argc, argv, threads); }, threads.threads);
}

} // namespace tarvane
