#include "app/entry_point.hpp"

#include "app/application.hpp"
#include "app/job_stack.hpp"
#include "app/thread_count.hpp"
#include "arma/exceptions.hpp"
#include "errors/application_exception.hpp"
#include "errors/shown_text.hpp"
#include "output/interruption.hpp"
#include "output/output_error.hpp"
#include "parallel/pending_pool.hpp"
#include "platform/command_line.hpp"
#include "platform/console.hpp"
#include "platform/interruption.hpp"
#include "platform/job_thread.hpp"
#include "platform/path_text.hpp"
#include "platform/process_start.hpp"

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <iostream>
#include <new>
#include <string>

namespace tarvane {

namespace {

void report(const char* message) {
    std::cerr << message << std::endl;
}
void report(const std::string& message) {
    std::cerr << message << std::endl;
}

std::string describe(const std::filesystem::filesystem_error& error) {
    std::string text = "File system error: " + error.code().message();
    if (!error.path1().empty()) {
        text += " (\"" + shown_text(platform::utf8_text(error.path1())) + "\")";
    }
    return text + ".";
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

int run_job(int argc, char* argv[], const thread_choice& threads,
            parallel::pending_pool& pool) noexcept {
    platform::let_failed_writes_return_errors();
    // Every handler below but the interruption's reports in one line and ends
    // the process with the failure status: bad input never aborts the tool.
    try {
        try {
            application app;
            app.threads = threads;
            app.test_hooks.world_part_bytes = world_part_bytes();
            if (const char* pause = std::getenv("TARVANE_TEST_PAUSE_AFTER_LOADING")) {
                app.test_hooks.pause_after_loading = pause;
            }
            app.arguments = platform::command_line_arguments(argc, argv);
            return app.run(pool);
        } catch (const job_interrupted&) {
            // The commit has put the previous outputs back: the interruption
            // that it saw ends the process, with its message and status.
            platform::interruption::end_process();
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
        } catch (const std::filesystem::filesystem_error& error) {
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
    platform::open_closed_standard_streams();
    platform::interruption::watch_console();
    // Chosen before any thread of the job starts, as the malloc arenas depend
    // on it; the job reports its warning, if any, in the run log.
    const thread_choice threads = choose_thread_count(std::getenv("TARVANE_THREADS"));
    // The job's worker threads, started once for all its parallel steps, and
    // beside the job's start.
    platform::prepare_job_allocator(threads.threads);
    parallel::pending_pool pool(threads.threads);
    const int status = run_on_job_stack([&] { return run_job(argc, argv, threads, pool); });
    std::cout.flush();
    std::cerr.flush();
    platform::wait_before_console_closes();
    return status;
}

} // namespace tarvane
