#include "app/application.hpp"

#include "app/destination_lock.hpp"
#include "app/help.hpp"
#include "app/job_phases.hpp"
#include "app/job_stack.hpp"
#include "app/run_log.hpp"
#include "app/spared_inputs.hpp"
#include "app/thread_count.hpp"
#include "arma/exceptions.hpp"
#include "config/file_names.hpp"
#include "config/read_job_settings.hpp"
#include "errors/application_exception.hpp"
#include "errors/shown_text.hpp"
#include "output/output_error.hpp"
#include "platform/console.hpp"
#include "platform/directory.hpp"
#include "platform/path_text.hpp"

#include <filesystem>
#include <iostream>
#include <ostream>
#include <regex>
#include <string>

namespace tarvane {

namespace {

void write_banner(std::ostream& out) {
    out << product_line << std::endl;
    out << "Joins the road pieces placed on an Arma 3 terrain into road lines." << std::endl;
    out << "See README.md for how to write a job configuration file." << std::endl;
    out << std::endl;
}

void report_error(const std::string& message) {
    std::cerr << message << std::endl;
}

// The message stays the first line, as scripts read it; the file behind it,
// when the loading code named one, follows on a second line. It is named as
// it was opened, and the model's name as the world file gives it: their
// control characters are escaped, so that each stays one line.
void report_input_error(const arma::format_exception& error) {
    if (!error.file()) {
        report_error(error.message());
        return;
    }
    std::string file = "While reading \"" + shown_text(*error.file()) + "\"";
    if (!error.requested_as().empty()) {
        file += " (" + shown_text(error.requested_as()) + ")";
    }
    report_error(error.message() + "\n" + file + ".");
}

// Follows links; a missing path, a regular file or any other kind of file
// fails alike. A failure of the query itself escapes as filesystem_error.
void check_destination(const std::filesystem::path& destination) {
    if (!std::filesystem::is_directory(std::filesystem::status(destination))) {
        throw application_exception("The specified destination (\"" +
                                    shown_job_text(platform::utf8_text(destination)) +
                                    "\") does not exist.");
    }
}

// The outputs are named after the source's stem; without one they would be
// named after the destination itself and land beside it.
void check_source(const std::filesystem::path& source) {
    if (source.empty()) {
        throw application_exception("The job file names no source world file.");
    }
    if (file_names::stem(source).empty()) {
        throw application_exception(
            "The source file name \"" +
            shown_job_text(platform::utf8_text(file_names::file_name(source))) +
            "\" has no stem to name the outputs after.");
    }
}

// Paths are echoed as plain text between the quotes, with no escaping but
// that of control characters, as the job file writes them. What the reader
// found wrong with the job file follows the echo.
void echo_settings(std::ostream& log, const std::string& job_file, const job_settings& settings) {
    log << "Loaded settings from \"" << shown_job_text(job_file) << "\"." << std::endl;
    log << "Source file \"" << shown_job_text(platform::utf8_text(settings.source)) << "\"."
        << std::endl;
    log << "Destination directory \"" << shown_job_text(platform::utf8_text(settings.destination))
        << "\"." << std::endl;
    log << std::endl;
    for (const std::string& warning : settings.warnings) {
        log << warning << std::endl;
    }
}

void write_usage(std::ostream& out) {
    out << "Usage: " << platform::program_name() << " <job configuration file>" << std::endl;
}

} // namespace

int application::run(parallel::pending_pool& pool) {
    // The two options stand alone and read or create no file; any other
    // single argument is a job file (one named like an option runs as "./--help").
    const bool one_argument = arguments.size() == 1;
    if (one_argument && arguments.front() == "--version") {
        std::cout << product_line << std::endl;
        return exit_status::finished;
    }
    write_banner(std::cout);
    if (one_argument && (arguments.front() == "--help" || arguments.front() == "-h")) {
        write_usage(std::cout);
        write_help(std::cout);
        return exit_status::finished;
    }
    if (!one_argument) {
        write_usage(std::cout);
        return exit_status::usage;
    }

    const tag_rule untagged_rule{tag_kind::layer, "untagged", std::regex()};
    const std::string& job_file = arguments.front();
    const std::filesystem::path job_path = platform::path_from_utf8(job_file);
    job_settings settings = read_job_settings(job_path);
    check_destination(settings.destination);
    check_source(settings.source);
    // Held from here on: every file of the job is created, renamed and
    // removed in the directory checked, even should its path come to name
    // another one while the job runs.
    const platform::directory destination = platform::directory::open(settings.destination);
    const destination_lock lock(destination);

    // The outputs' names in the destination, and their paths as messages
    // name them.
    const std::filesystem::path output_stem = file_names::stem(settings.source);
    const std::string output_name = name_in_destination(output_stem);
    const std::filesystem::path output_base = file_names::joined(settings.destination, output_stem);
    check_outputs_spare_inputs(destination, output_name, settings, job_path);
    run_log log(destination, log_file_name(output_name), std::cout);
    if (!log.has_file()) {
        std::filesystem::path log_path = output_base;
        log_path += ".log";
        report_error("Warning: The run log \"" + shown_job_text(platform::utf8_text(log_path)) +
                     "\" could not be created; the job reports on the console only.");
    }
    echo_settings(log.stream(), job_file, settings);
    if (!threads.warning.empty()) {
        log.stream() << threads.warning << std::endl;
    }

    parallel::worker_pool& workers = pool.get();
    // From here on every input file is read, and the output files written;
    // their errors end the job, with the message on standard error only.
    try {
        run_job_phases(settings, untagged_rule, destination, output_name, workers, log.stream(),
                       test_hooks);
    } catch (const arma::format_exception& error) {
        report_input_error(error);
        return exit_status::failed;
    } catch (const output_error& error) {
        report_error(error.message());
        return exit_status::failed;
    }
    return exit_status::finished;
}

} // namespace tarvane
