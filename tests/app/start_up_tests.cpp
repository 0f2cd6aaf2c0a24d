/*
 * Runs the built program as a separate process on small job files and checks its exit status,
 * standard output, standard error and run log. The fixture gives each test a temporary directory
 * that is also the program's working directory, so tests first write the job, world and obstacles
 * there, then call run, then read back the files. The free functions split off the banner and
 * build the expected echo, which lets a test compare the rest of the console text with the log.
 * Expected statuses are 0 for a finished job, 1 for a failed one and 2 for wrong arguments.
 */
#include "platform/console.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"
#include "support/world_writer.hpp"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/resource.h>
#include <utility>
#include <vector>

namespace tarvane {
namespace {

using testing::process_options;
using testing::process_result;
using testing::read_file;
using testing::run_process;
using testing::temp_dir;
using testing::write_file;

namespace fs = std::filesystem;

// The program's name in it is the system's ("tarvane.exe" on Windows).
const std::string usage_line =
    "Usage: " + std::string(platform::program_name()) + " <job configuration file>";

// Serves both as the first banner line and as the whole output of --version, so a new release text
// is changed here once.
const std::string product_line = "Tarvane (Release 3)";

// Splits at line feeds and drops them. A final line feed adds no empty entry, but an empty line
// before it does: "a\n\n" gives "a" and "", and this is how the banner's closing empty line shows
// up as a fourth entry.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::string::size_type start = 0;
    while (start < text.size()) {
        const std::string::size_type end = text.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// The banner: the product line, two notice lines and an empty line.
std::string banner_of(const std::string& out) {
    // Moves past one line feed per round, so after four rounds it is the offset of the first
    // character behind the banner.
    std::string::size_type end = 0;
    for (int line = 0; line < 4 && end != std::string::npos; ++line) {
        end = out.find('\n', end);
        if (end != std::string::npos) {
            ++end;
        }
    }
    // Text with fewer than four line feeds comes back whole. Callers can therefore cut with
    // substr(banner.size()) without a range error, and banner_of(out) == out tells them that
    // nothing follows the banner.
    return end == std::string::npos ? out : out.substr(0, end);
}

void expect_banner(const std::string& banner) {
    const std::vector<std::string> lines = lines_of(banner);
    // Guards the indexing below. A failed ASSERT leaves only this helper, so the calling test
    // still runs on with its own checks.
    ASSERT_EQ(lines.size(), 4u) << banner;
    EXPECT_EQ(lines[0], product_line);
    EXPECT_FALSE(lines[1].empty());
    EXPECT_FALSE(lines[2].empty());
    EXPECT_EQ(lines[3], "");
}

// Builds the text that opens every run log, ending in an empty line. The paths go in unchanged, so
// callers must pass them just as the command line and the job file spell them, without the
// format's quoting.
std::string echo_lines(const std::string& job_file, const std::string& source,
                       const std::string& destination) {
    return "Loaded settings from \"" + job_file + "\".\nSource file \"" + source +
           "\".\nDestination directory \"" + destination + "\".\n\n";
}

// Every file below `directory` whose name ends in ".log".
std::vector<fs::path> log_files_in(const fs::path& directory) {
    std::vector<fs::path> logs;
    // The default-constructed iterator is the end marker. The order of entries is unspecified, so
    // a comparison with a list is only reliable for zero or one log.
    for (fs::recursive_directory_iterator it(directory), end; it != end; ++it) {
        if (it->path().extension() == ".log") {
            logs.push_back(it->path());
        }
    }
    return logs;
}

// Runs the tool inside a temporary directory, which is its working directory,
// so that relative paths of the job file stay inside it.
class start_up : public ::testing::Test {
protected:
    process_result run(const std::vector<std::string>& arguments) {
        process_options options;
        // Set for the child only. The test process keeps its own directory, which is why the tests
        // reach the same files through dir_ while the job files use relative paths.
        options.working_directory = dir_.path();
        return run_process(TARVANE_BINARY, arguments, options);
    }

    // A job file "job.cfg" with `text`, and an existing "out" directory.
    void write_job(const std::string& text) {
        write_file(dir_ / "job.cfg", text);
        // Existing directories are accepted, so a test may call this repeatedly to swap the job
        // text.
        fs::create_directories(dir_ / "out");
    }

    // A world file without objects: a job over it finishes.
    void write_empty_world(const std::string& name) {
        write_file(dir_ / name, testing::world_file_bytes({}));
    }

    // The framework builds a new fixture object for every test, so no test sees another one's
    // files.
    temp_dir dir_;
};

TEST_F(start_up, wrong_argument_count_prints_banner_and_usage_only) {
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{}, std::vector<std::string>{"a.cfg", "b.cfg"}}) {
        SCOPED_TRACE(arguments.size());
        const process_result result = run(arguments);
        EXPECT_TRUE(result.exited);
        EXPECT_EQ(result.exit_status, 2);
        const std::string banner = banner_of(result.out);
        expect_banner(banner);
        // Comparing the whole remainder, not searching in it, also rules out extra text after the
        // usage line.
        EXPECT_EQ(result.out.substr(banner.size()), usage_line + "\n");
        EXPECT_EQ(result.err, "");
        EXPECT_TRUE(fs::is_empty(dir_.path())); // nothing read or created
    }
}

// The key table of the help: a line per key, its default last.
void expect_key_table(const std::vector<std::string>& lines) {
    const std::pair<std::string, std::string> keys[] = {
        {"source", "none"},
        {"destination", "none"},
        {"search_path", "none"},
        {"prefixes", "none"},
        {"layer", "none"},
        {"glue", "none"},
        {"remove", "none"},
        {"aliases", "none"},
        {"snap_threshold", "1.0"},
        {"simplification_threshold", "10.0"},
        {"coincident_point_threshold", "1.0"},
        {"curvature_division_angle", "1.0"},
        {"unjoined_ends", "false"},
        {"near_miss_distance", "10.0"},
    };
    for (const auto& [key, default_value] : keys) {
        SCOPED_TRACE(key);
        // A match at position 0 means the line starts with the key. The added space keeps a key
        // from matching a longer one that merely begins with it.
        const auto line = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) {
            return l.rfind(key + " ", 0) == 0;
        });
        ASSERT_NE(line, lines.end());
        // Only the end of the line is compared, so the description between key and default may
        // change freely. The subtraction cannot wrap: even the shortest possible match, "glue "
        // with 5 characters, is longer than its default "none" with 4.
        EXPECT_EQ(line->substr(line->size() - default_value.size()), default_value);
    }
}

TEST_F(start_up, help_and_version_print_and_touch_no_file) {
    for (const std::string option : {"--help", "-h"}) {
        SCOPED_TRACE(option);
        const process_result result = run({option});
        EXPECT_TRUE(result.exited);
        EXPECT_EQ(result.exit_status, 0);
        EXPECT_EQ(result.err, "");
        const std::string banner = banner_of(result.out);
        expect_banner(banner);
        const std::vector<std::string> lines = lines_of(result.out.substr(banner.size()));
        // Needed before lines[0] and lines.back() are read.
        ASSERT_GT(lines.size(), 3u);
        EXPECT_EQ(lines[0], usage_line);
        expect_key_table(lines);
        EXPECT_EQ(lines.back(),
                  "README.md and docs/guide.md explain every key, message and output.");
        EXPECT_TRUE(fs::is_empty(dir_.path()));
    }

    const process_result version = run({"--version"});
    EXPECT_EQ(version.exit_status, 0);
    // The version is the product line alone, without the notice lines of the banner.
    EXPECT_EQ(version.out, product_line + "\n");
    EXPECT_EQ(version.err, "");
    EXPECT_TRUE(fs::is_empty(dir_.path()));

    // With a second argument an option is no option: the usage line.
    const process_result two = run({"--help", "job.cfg"});
    EXPECT_EQ(two.exit_status, 2);
    EXPECT_EQ(two.out.substr(banner_of(two.out).size()), usage_line + "\n");
}

TEST_F(start_up, a_job_file_named_like_an_option_runs_by_its_path) {
    write_empty_world("island.world");
    // A complete, valid job under the option's name, so the two runs below differ only in how the
    // argument is spelled.
    write_file(dir_ / "--help", "source island.world\ndestination out\n");
    fs::create_directories(dir_ / "out");

    const process_result job = run({"./--help"});
    EXPECT_EQ(job.exit_status, 0) << job.err;
    const std::string echo = echo_lines("./--help", "island.world", "out");
    EXPECT_EQ(read_file(dir_ / "out" / "island.log").substr(0, echo.size()), echo);

    // The first run left this log. Unless it is removed, its absence after the second run could
    // not show that the bare name was taken as the option.
    fs::remove(dir_ / "out" / "island.log");
    const process_result help = run({"--help"});
    EXPECT_EQ(help.exit_status, 0);
    EXPECT_NE(help.out.find(usage_line), std::string::npos);
    EXPECT_FALSE(fs::exists(dir_ / "out" / "island.log"));
}

TEST_F(start_up, start_up_errors_go_to_standard_error_only_and_create_no_log) {
    // An existing path that is no directory must give the same message as a missing one.
    write_file(dir_ / "plain_file", "");
    struct failure_case {
        std::string job;
        std::string message;
    };
    // No a.wrp exists, yet the destination is what gets reported: it is checked before the source
    // is opened. The path "out/../missing/.." would shorten to the working directory on paper, but
    // must fail because "missing" does not exist on disk.
    const failure_case cases[] = {
        {"source a.wrp\n}\n", "Parsing error for configuration file: job.cfg(2): unmatched }"},
        {"source a.wrp\nsource b.wrp\ndestination out\n",
         "The configuration file has multiple \"source\" keys."},
        {"destination out\nsnap_threshold 1m\n",
         "Parsing error for configuration file: conversion of data to type \"float\" failed"},
        {"destination out\nlayer x { include \"(\" }\n",
         "The configuration file has an invalid regular expression \"(\" in a \"layer\" "
         "section."},
        {"destination out\ncurvature_division_angle 0\n",
         "The configuration file sets \"curvature_division_angle\" to a value that is not "
         "greater than 0."},
        {"source a.wrp\ndestination nowhere\n",
         "The specified destination (\"nowhere\") does not exist."},
        {"source a.wrp\ndestination plain_file\n",
         "The specified destination (\"plain_file\") does not exist."},
        {"source a.wrp\ndestination \"out/../missing/..\"\n",
         "The specified destination (\"out/../missing/..\") does not exist."},
        {"source a.wrp\n", "The specified destination (\"\") does not exist."},
    };
    for (const failure_case& c : cases) {
        SCOPED_TRACE(c.job);
        write_job(c.job);
        const process_result result = run({"job.cfg"});
        EXPECT_TRUE(result.exited);
        EXPECT_EQ(result.exit_status, 1);
        EXPECT_EQ(result.err, c.message + "\n");
        EXPECT_EQ(banner_of(result.out), result.out); // the banner and nothing more
        // Searches the whole temporary directory, so a log written beside the job file would be
        // noticed as well as one in "out".
        EXPECT_TRUE(log_files_in(dir_.path()).empty());
    }

    const process_result missing = run({"missing.cfg"});
    EXPECT_EQ(missing.exit_status, 1);
    EXPECT_EQ(missing.err,
              "Parsing error for configuration file: missing.cfg: cannot open file for reading\n");
}

TEST_F(start_up, failing_status_query_ends_in_one_line) {
    // A symbolic link loop: the status query itself fails, which is neither
    // a missing nor an existing destination.
    fs::create_symlink("loop_b", dir_ / "loop_a");
    // Link targets are relative to the directory holding the link, so each of the two names leads
    // straight to the other.
    fs::create_symlink("loop_a", dir_ / "loop_b");
    write_job("source a.wrp\ndestination loop_a\n");
    const process_result result = run({"job.cfg"});
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.err, "File system error: Too many levels of symbolic links (\"loop_a\").\n");
    EXPECT_EQ(banner_of(result.out), result.out);
}

TEST_F(start_up, log_is_named_after_the_source_and_repeats_the_console) {
    write_empty_world("island.west.world");
    write_job("source island.west.world\ndestination out\n");
    const process_result result = run({"job.cfg"});
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(result.err, "");

    // Only the last extension goes.
    ASSERT_EQ(log_files_in(dir_.path()), std::vector<fs::path>{dir_ / "out" / "island.west.log"});
    const std::string log = read_file(dir_ / "out" / "island.west.log");
    const std::string start =
        echo_lines("job.cfg", "island.west.world", "out") + "Loading roads and models.\n";
    EXPECT_EQ(log.substr(0, start.size()), start);

    // The console shows the banner, then exactly what the log holds.
    const std::string banner = banner_of(result.out);
    expect_banner(banner);
    EXPECT_EQ(result.out.substr(banner.size()), log);
}

TEST_F(start_up, paths_are_echoed_exactly_as_written) {
    // The system walks through "jobs" when it resolves "./jobs/../job.cfg", so the directory must
    // exist although it stays empty.
    fs::create_directories(dir_ / "jobs");
    write_file(dir_ / "data" / "a&b\"c.world", testing::world_file_bytes({}));
    // The format unescapes \" inside quotes: the path holds one double quote.
    write_job("source \"data/a&b\\\"c.world\"\ndestination \"./out/\"\n");
    const process_result result = run({"./jobs/../job.cfg"});
    EXPECT_EQ(result.exit_status, 0) << result.err;

    const fs::path log_file = dir_ / "out" / "a&b\"c.log";
    ASSERT_TRUE(fs::exists(log_file));
    const std::string log = read_file(log_file);
    const std::string echo = echo_lines("./jobs/../job.cfg", "data/a&b\"c.world", "./out/");
    EXPECT_EQ(log.substr(0, echo.size()), echo);
}

TEST_F(start_up, job_file_warnings_follow_the_echo_and_the_job_goes_on) {
    write_empty_world("island.world");
    // Saved by a Windows editor: a byte order mark, and a path with single
    // backslashes ("\r" and "\a" are escapes).
    write_job("\xEF\xBB\xBFsource island.world\ndestination out\nsnap_treshold 2\n"
              "prefixes { include \"a3\\roads\\asf\" }\nSource other.world\n");
    const process_result result = run({"job.cfg"});
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(result.err, "");

    const std::string log = read_file(dir_ / "out" / "island.log");
    // Unknown keys are expected first, even "Source", which stands after "prefixes" in the job.
    // The prefix value is shown with its backslashes written out again, not with the raw control
    // characters.
    const std::string start =
        echo_lines("job.cfg", "island.world", "out") +
        "Warning: the job file has an unknown key \"snap_treshold\"; it is ignored.\n"
        "Warning: the job file has an unknown key \"Source\"; it is ignored.\n"
        "Warning: the \"prefixes\" value \"a3\\roads\\asf\" holds a control character; write "
        "every backslash of a path twice.\n"
        "Loading roads and models.\n";
    EXPECT_EQ(log.substr(0, start.size()), start);
    EXPECT_EQ(result.out.substr(banner_of(result.out).size()), log);
}

TEST_F(start_up, second_run_replaces_the_log) {
    write_empty_world("island.world");
    write_job("source island.world\ndestination out\n");
    // Any '#' left in the new log would mean that the run appended to the old text or overwrote
    // only its beginning.
    const std::string stale(10000, '#');
    write_file(dir_ / "out" / "island.log", stale + "\n");

    const process_result first = run({"job.cfg"});
    const std::string first_log = read_file(dir_ / "out" / "island.log");
    const process_result second = run({"job.cfg"});
    const std::string second_log = read_file(dir_ / "out" / "island.log");

    EXPECT_EQ(first.exit_status, 0);
    EXPECT_EQ(second.exit_status, 0);
    EXPECT_EQ(first_log.find('#'), std::string::npos);
    EXPECT_EQ(first_log.rfind("Loaded settings from ", 0), 0u);
    // Equality also requires that the log holds nothing that changes from run to run, such as a
    // time.
    EXPECT_EQ(second_log, first_log);
}

TEST_F(start_up, log_that_cannot_be_created_leaves_the_console_as_only_sink) {
    write_empty_world("island.world");
    write_job("source island.world\ndestination out\n");
    fs::create_directories(dir_ / "out" / "island.log"); // a directory in the log's place

    const process_result result = run({"job.cfg"});
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.err, "Warning: The run log \"out/island.log\" could not be created; the job "
                          "reports on the console only.\n");
    const std::string banner = banner_of(result.out);
    const std::string start =
        echo_lines("job.cfg", "island.world", "out") + "Loading roads and models.\n";
    EXPECT_EQ(result.out.substr(banner.size(), start.size()), start);
}

TEST_F(start_up, missing_source_is_reported_after_the_loading_line) {
    write_job("source missing.world\ndestination out\n");
    const process_result result = run({"job.cfg"});
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.err, "Unable to open file.\nWhile reading \"missing.world\".\n");
    const std::string log = read_file(dir_ / "out" / "missing.log");
    // The log exists although the source does not, so it is opened before the source is read. It
    // ends at the loading line: the error itself appears on standard error only.
    EXPECT_EQ(log, echo_lines("job.cfg", "missing.world", "out") + "Loading roads and models.\n");
    EXPECT_EQ(result.out.substr(banner_of(result.out).size()), log);
}

TEST_F(start_up, unwritable_output_ends_the_job_with_one_error_line) {
    write_empty_world("island.world");
    write_job("source island.world\ndestination out\n");
    fs::create_directories(dir_ / "out" / "island.shp"); // a directory in the shapefile's place

    const process_result result = run({"job.cfg"});
    EXPECT_TRUE(result.exited) << "signal " << result.signal;
    EXPECT_EQ(result.exit_status, 1);
    // Must come before the next check: for empty text, find gives npos and size() - 1 wraps around
    // to the same value, so the comparison would pass.
    ASSERT_FALSE(result.err.empty());
    // The first line feed being the last character means exactly one line.
    EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;
    // The error goes to standard error only, never into the log.
    EXPECT_EQ(read_file(dir_ / "out" / "island.log").find(result.err), std::string::npos);
}

TEST_F(start_up, exhausted_memory_ends_in_one_line) {
#ifdef TARVANE_ASAN
    GTEST_SKIP() << "the sanitizers reserve more address space than the limit allows";
#else
    // Two million entries make a property tree far larger than the limit.
    std::string job;
    // The job text is only 4 MB, but the 128 MiB limit leaves about 67 bytes for each of the two
    // million entries.
    for (int i = 0; i < 2'000'000; ++i) {
        job += "a\n";
    }
    write_job(job);
    process_options options;
    options.working_directory = dir_.path();
    options.in_child = [] {
        // Soft and hard limit are both 128 * 2^20 = 134,217,728 bytes of address space. It is
        // meant for the child alone, since in the test process it would bind the test itself.
        const rlimit limit{128u << 20, 128u << 20};
        ::setrlimit(RLIMIT_AS, &limit);
    };
    const process_result result = run_process(TARVANE_BINARY, {"job.cfg"}, options);
    // An allocation failure that nobody catches would end the process by a signal, so a normal
    // exit shows that it was handled.
    EXPECT_TRUE(result.exited) << "signal " << result.signal;
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.err, "Out of memory.\n");
#endif
}

} // namespace
} // namespace tarvane
