#include "app/application.hpp"

#include "app/destination_lock.hpp"
#include "app/help.hpp"
#include "app/job_phases.hpp"
#include "app/job_stack.hpp"
#include "app/run_log.hpp"
#include "app/thread_count.hpp"
#include "arma/exceptions.hpp"
#include "config/file_names.hpp"
#include "config/read_job_settings.hpp"
#include "errors/application_exception.hpp"
#include "output/output_error.hpp"
#include "parallel/worker_pool.hpp"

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
// when the loading code named one, follows on a second line.
void report_input_error(const arma::format_exception& error) {
    if (!error.file()) {
        report_error(error.message());
        return;
    }
    std::string file = "While reading \"" + *error.file() + "\"";
    if (!error.requested_as().empty()) {
        file += " (" + error.requested_as() + ")";
    }
    report_error(error.message() + "\n" + file + ".");
}

// Follows links; a missing path, a regular file or any other kind of file
// fails alike. A failure of the query itself escapes as filesystem_error.
void check_destination(const std::filesystem::path& destination) {
    if (!std::filesystem::is_directory(std::filesystem::status(destination))) {
        throw application_exception("The specified destination (\"" + destination.string() +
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
        throw application_exception("The source file name \"" +
                                    file_names::file_name(source).string() +
                                    "\" has no stem to name the outputs after.");
    }
}

std::filesystem::path log_path(const std::filesystem::path& output_base) {
    std::filesystem::path path = output_base;
    path += ".log";
    return path;
}

// Paths are echoed as plain text between the quotes, with no escaping. What
// the reader found wrong with the job file follows the echo.
void echo_settings(std::ostream& log, const std::string& job_file, const job_settings& settings) {
    log << "Loaded settings from \"" << job_file << "\"." << std::endl;
    log << "Source file \"" << settings.source.string() << "\"." << std::endl;
    log << "Destination directory \"" << settings.destination.string() << "\"." << std::endl;
    log << std::endl;
    for (const std::string& warning : settings.warnings) {
        log << warning << std::endl;
    }
}

void write_usage(std::ostream& out) {
    out << "Usage: tarvane <job configuration file>" << std::endl;
}

} // namespace

int application::run() {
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
    job_settings settings = read_job_settings(std::filesystem::path(job_file));
    check_destination(settings.destination);
    check_source(settings.source);
    const destination_lock lock(settings.destination);

    const std::filesystem::path output_base =
        file_names::joined(settings.destination, file_names::stem(settings.source));
    run_log log(log_path(output_base), std::cout);
    if (!log.has_file()) {
        report_error("Warning: The run log \"" + log_path(output_base).string() +
                     "\" could not be created; the job reports on the console only.");
    }
    echo_settings(log.stream(), job_file, settings);
    if (!threads.warning.empty()) {
        log.stream() << threads.warning << std::endl;
    }

    // The job's worker threads, started once for all its parallel steps.
    parallel::worker_pool pool(threads.threads);
    // From here on every input file is read, and the output files written;
    // their errors end the job, with the message on standard error only.
    try {
        run_job_phases(settings, untagged_rule, output_base, pool, log.stream(), world_part_bytes);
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
