// Runs that fail while writing their outputs, end to end through the tool: the
// outputs of the previous run stay byte for byte as they were, no temporary
// file is left behind, the failure is one line on standard error and the exit
// status is 1.
//
// The tests may run as root, which ignores permission bits, so writes are made
// to fail with a file-size limit (RLIMIT_FSIZE) on the child, with SIGXFSZ
// ignored so that an oversized write fails with EFBIG instead of killing it.

#include "support/p3d_writer.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"
#include "support/world_writer.hpp"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <grp.h>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tarvane {
namespace {

namespace fs = std::filesystem;
using testing::process_options;
using testing::process_result;

// The job writes the end report too, so that it is part of every sweep.
const std::vector<std::string> output_names = {
    "world.shp",      "world.shx",      "world.dbf",     "RoadsLib.cfg.template",
    "world_ends.shp", "world_ends.shx", "world_ends.dbf"};
const std::vector<std::string> output_messages = {
    "Unable to create the road shapefile.",       "Unable to create the road attribute table.",
    "Unable to write the road shapefile.",        "Unable to write the road attribute table.",
    "Unable to write the road library template.", "Unable to write the road end report."};

// Output name -> bytes; an absent file is absent from the map.
using output_snapshot = std::map<std::string, std::string>;

class output_failure : public ::testing::Test {
protected:
    output_failure() {
        testing::write_file(dir_ / "job.cfg", "source world.wrp\n"
                                              "destination out\n"
                                              "search_path models\n"
                                              "prefixes { include \"roads\\\\\" }\n"
                                              "layer asphalt { include straight }\n"
                                              "layer gravel { include gravel }\n"
                                              "layer dirt { include dirt }\n"
                                              "unjoined_ends true\n");
        const std::string straight = testing::p3d_file_bytes(testing::road_model_p3d(
            {{"LB", {-4, 0, -5}}, {"PB", {4, 0, -5}}, {"LE", {-4, 0, 5}}, {"PE", {4, 0, 5}}}));
        testing::write_file(dir_ / "models" / "roads" / "straight.p3d", straight);
        testing::write_file(dir_ / "models" / "roads" / "gravel.p3d", straight);
        testing::write_file(dir_ / "models" / "roads" / "dirt.p3d", straight);
        fs::create_directories(dir_ / "out");
    }

    // A world of `roads` separate roads, each of `length` pieces in a row,
    // asphalt, gravel and dirt in turn.
    void write_world(int roads, int length) {
        const char* const models[] = {"roads\\straight.p3d", "roads\\gravel.p3d",
                                      "roads\\dirt.p3d"};
        testing::world_description world;
        std::uint32_t id = 0;
        for (int road = 0; road < roads; ++road) {
            const char* model = models[road % 3];
            for (int piece = 0; piece < length; ++piece) {
                world.objects.push_back(
                    {testing::placement(1000.0f + 50.0f * road, 1000.0f + 10.0f * piece, 0), id++,
                     model});
            }
        }
        testing::write_file(dir_ / "world.wrp", testing::world_file_bytes(world));
    }

    // Runs the job; a `file_size_limit` applies to every file the child writes.
    // `unprivileged` runs it as the user "nobody" when the tests run as root,
    // for whom permission bits would not count.
    process_result run(std::optional<rlim_t> file_size_limit = {}, bool unprivileged = false) {
        process_options options;
        options.working_directory = dir_.path();
        if (unprivileged && ::geteuid() == 0) {
            options.in_child = [] {
                const gid_t nobody = 65534;
                if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 ||
                    ::setuid(nobody) != 0) {
                    ::_exit(126);
                }
            };
            return testing::run_process(TARVANE_BINARY, {"job.cfg"}, options);
        }
        if (file_size_limit) {
            const rlimit limit{*file_size_limit, *file_size_limit};
            options.in_child = [limit] {
                struct sigaction ignore {};
                ignore.sa_handler = SIG_IGN;
                ::sigaction(SIGXFSZ, &ignore, nullptr);
                ::setrlimit(RLIMIT_FSIZE, &limit);
            };
        }
        return testing::run_process(TARVANE_BINARY, {"job.cfg"}, options);
    }

    output_snapshot outputs() const {
        output_snapshot snapshot;
        for (const std::string& name : output_names) {
            const fs::path path = dir_ / "out" / name;
            if (fs::is_regular_file(path)) {
                snapshot[name] = testing::read_file(path);
            }
        }
        return snapshot;
    }

    // Everything in the destination besides the outputs and the run log.
    std::vector<std::string> strays() const {
        std::vector<std::string> found;
        for (fs::directory_iterator it(dir_ / "out"), end; it != end; ++it) {
            const std::string name = it->path().filename().string();
            if (name != "world.log" &&
                std::find(output_names.begin(), output_names.end(), name) == output_names.end()) {
                found.push_back(name);
            }
        }
        return found;
    }

    fs::path destination() const { return dir_ / "out"; }

    testing::temp_dir dir_;
};

// Which run each output comes from: "previous", "next", "other" or absent.
std::map<std::string, std::string> origins(const output_snapshot& current,
                                           const output_snapshot& previous,
                                           const output_snapshot& next) {
    std::map<std::string, std::string> origin;
    for (const auto& [name, bytes] : current) {
        const auto from_previous = previous.find(name);
        const auto from_next = next.find(name);
        if (from_previous != previous.end() && from_previous->second == bytes) {
            origin[name] = "previous";
        } else if (from_next != next.end() && from_next->second == bytes) {
            origin[name] = "next";
        } else {
            origin[name] = "other";
        }
    }
    return origin;
}

std::map<std::string, std::string> all_from(const std::string& run) {
    std::map<std::string, std::string> origin;
    for (const std::string& name : output_names) {
        origin[name] = run;
    }
    return origin;
}

std::size_t largest(const output_snapshot& snapshot) {
    std::size_t size = 0;
    for (const auto& [name, bytes] : snapshot) {
        size = std::max(size, bytes.size());
    }
    return size;
}

// What one run under a file-size limit did.
struct limited_run {
    rlim_t limit = 0;
    process_result result;
    std::map<std::string, std::string> origins; // of the outputs afterwards
    std::vector<std::string> strays;
};

std::string describe(const limited_run& run) {
    return "file size limit " + std::to_string(run.limit) + ", exit status " +
           std::to_string(run.result.exit_status) + ", standard error \"" + run.result.err + "\"";
}

class file_size_limit : public output_failure {
protected:
    // Two worlds whose outputs differ in every file; `previous` and `next`
    // are the outputs of complete runs over them.
    void SetUp() override {
        write_world(2, 3);
        ASSERT_EQ(run().exit_status, 0);
        previous_ = outputs();
        ASSERT_EQ(previous_.size(), output_names.size());
        write_world(5, 4);
        ASSERT_EQ(run().exit_status, 0);
        next_ = outputs();
        for (const std::string& name : output_names) {
            ASSERT_NE(next_.at(name), previous_.at(name)) << name;
        }
    }

    // Runs the larger world over the outputs of the smaller one under every
    // limit from 0 to past the largest output, so that each output in turn
    // is the first that no longer fits.
    std::vector<limited_run> sweep() {
        std::vector<limited_run> runs;
        for (rlim_t limit = 0; limit <= largest(next_) + 64; limit += 16) {
            write_world(2, 3);
            EXPECT_EQ(run().exit_status, 0);
            EXPECT_EQ(origins(outputs(), previous_, next_), all_from("previous"));
            write_world(5, 4);
            limited_run limited{limit, run(limit), {}, {}};
            limited.origins = origins(outputs(), previous_, next_);
            limited.strays = strays();
            runs.push_back(std::move(limited));
        }
        return runs;
    }

    output_snapshot previous_;
    output_snapshot next_;
};

// Whatever the limit, a run replaces all outputs or leaves every
// previous one as it was, never a mix; it leaves no temporary file and no
// half-written output, and a failure is one line naming the output.
TEST_F(file_size_limit, replaces_all_outputs_or_none) {
    int failures = 0;
    std::set<std::string> messages;
    for (const limited_run& limited : sweep()) {
        SCOPED_TRACE(describe(limited));
        ASSERT_TRUE(limited.result.exited) << "killed by signal " << limited.result.signal;
        EXPECT_EQ(limited.strays, std::vector<std::string>{});
        if (limited.result.exit_status == 0) {
            EXPECT_EQ(limited.result.err, "");
            EXPECT_EQ(limited.origins, all_from("next"));
            continue;
        }
        ++failures;
        EXPECT_EQ(limited.result.exit_status, 1);
        EXPECT_EQ(limited.origins, all_from("previous"));
        const std::string& err = limited.result.err;
        ASSERT_FALSE(err.empty());
        EXPECT_EQ(err.find('\n'), err.size() - 1); // one line
        EXPECT_NE(std::find(output_messages.begin(), output_messages.end(),
                            err.substr(0, err.size() - 1)),
                  output_messages.end());
        messages.insert(err.substr(0, err.size() - 1));
    }
    EXPECT_GT(failures, 0);
    // The end report, written last, fails on its own once the others fit.
    EXPECT_EQ(messages.count("Unable to write the road end report."), 1u);
}

// A limit of 0 bytes: not even the shapefile's header can be written.
TEST_F(output_failure, nothing_can_be_written_to_the_destination) {
    write_world(2, 3);
    ASSERT_EQ(run().exit_status, 0);
    const output_snapshot previous = outputs();

    write_world(5, 4);
    const process_result result = run(0);
    ASSERT_TRUE(result.exited) << "killed by signal " << result.signal;
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.err, "Unable to create the road shapefile.\n");
    EXPECT_EQ(origins(outputs(), previous, {}), all_from("previous"));
    EXPECT_EQ(strays(), std::vector<std::string>{});
}

// A directory standing where an output goes can't be replaced: the run fails
// and replaces none of the other outputs, whichever output is blocked.
TEST_F(output_failure, output_name_taken_by_a_directory_replaces_nothing) {
    for (const std::string& blocked : output_names) {
        SCOPED_TRACE(blocked);
        write_world(2, 3);
        fs::remove_all(destination() / blocked);
        ASSERT_EQ(run().exit_status, 0);
        const output_snapshot previous = outputs();
        fs::remove(destination() / blocked);
        fs::create_directory(destination() / blocked);

        write_world(5, 4);
        const process_result result = run();
        ASSERT_TRUE(result.exited) << "killed by signal " << result.signal;
        EXPECT_EQ(result.exit_status, 1);
        EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;
        std::map<std::string, std::string> expected = all_from("previous");
        expected.erase(blocked);
        EXPECT_EQ(origins(outputs(), previous, {}), expected);
        EXPECT_TRUE(fs::is_directory(destination() / blocked));
        fs::remove(destination() / blocked);
        EXPECT_EQ(strays(), std::vector<std::string>{});
    }
}

// A destination the user may not write to: nothing can be created there, the
// failure is reported (after the warning about the run log when the previous
// log cannot be replaced either) and the previous outputs stay.
TEST_F(output_failure, a_read_only_destination_keeps_the_previous_outputs) {
    write_world(2, 3);
    ASSERT_EQ(run().exit_status, 0);
    const output_snapshot previous = outputs();

    write_world(5, 4);
    fs::permissions(dir_.path(), fs::perms::owner_all | fs::perms::group_read |
                                     fs::perms::group_exec | fs::perms::others_read |
                                     fs::perms::others_exec);
    fs::permissions(destination(), fs::perms::owner_read | fs::perms::owner_exec |
                                       fs::perms::group_read | fs::perms::group_exec |
                                       fs::perms::others_read | fs::perms::others_exec);
    const process_result result = run({}, true);
    fs::permissions(destination(), fs::perms::owner_all);
    ASSERT_TRUE(result.exited) << "killed by signal " << result.signal;
    if (result.exit_status == 126 || result.exit_status == 127) {
        // The user "nobody" may not exist, or may not reach the build tree.
        GTEST_SKIP() << "cannot run the tool as an unprivileged user here";
    }
    EXPECT_EQ(result.exit_status, 1);
    const std::string last_line = "Unable to create the road shapefile.\n";
    ASSERT_GE(result.err.size(), last_line.size()) << result.err;
    EXPECT_EQ(result.err.substr(result.err.size() - last_line.size()), last_line) << result.err;
    EXPECT_EQ(origins(outputs(), previous, {}), all_from("previous"));
    EXPECT_EQ(strays(), std::vector<std::string>{});
}

// A destination shared by everyone with the sticky bit, where the tool runs
// as "nobody": a file handed to root there can be neither moved aside nor
// replaced. False when that can't be set up here.
bool share_with_sticky_bit(const fs::path& parent, const fs::path& destination) {
    if (::geteuid() != 0) {
        return false;
    }
    fs::permissions(parent, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
    return ::chmod(destination.c_str(), static_cast<mode_t>(fs::perms::all) | S_ISVTX) == 0;
}

class shared_destination : public output_failure {
protected:
    // Shares the destination with the sticky bit and runs a first job into
    // it as "nobody"; `previous_` holds its outputs. Skips the test where
    // that can't be done here.
    void SetUp() override {
        if (const std::string skip = first_run_as_another_user(); !skip.empty()) {
            GTEST_SKIP() << skip;
        }
        ASSERT_FALSE(HasFailure());
        previous_ = outputs();
    }

    output_snapshot previous_;

private:
    // Why the test cannot run here, or "" when the first job ran.
    std::string first_run_as_another_user() {
        if (!share_with_sticky_bit(dir_.path(), destination())) {
            return "needs root to hand a file to another user";
        }
        write_world(2, 3);
        const process_result first = run({}, true);
        if (first.exit_status == 126 || first.exit_status == 127) {
            return "cannot run the tool as an unprivileged user here";
        }
        EXPECT_EQ(first.exit_status, 0) << first.err;
        return "";
    }
};

// A rename that fails half-way through the commit: the template belongs to
// another user in a sticky shared folder, so it can be neither moved aside
// nor replaced, after the shapefile's three files have already been put in
// place. Those are taken out again and the previous ones put back: the
// previous set stays byte for byte, with no aside or temporary file left.
TEST_F(shared_destination, a_rename_failing_half_way_through_the_commit_puts_everything_back) {
    ASSERT_EQ(::chown((destination() / "RoadsLib.cfg.template").c_str(), 0, 0), 0);

    write_world(5, 4);
    const process_result result = run({}, true);
    ASSERT_TRUE(result.exited) << "killed by signal " << result.signal;
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.err, "Unable to write the road library template.\n");
    EXPECT_EQ(origins(outputs(), previous_, {}), all_from("previous"));
    EXPECT_EQ(strays(), std::vector<std::string>{});
}

// With the report off, an earlier report that can't be removed fails the
// job with the report's own message, and every previous output stays.
TEST_F(shared_destination, a_stale_end_report_that_cannot_be_removed_keeps_everything) {
    ASSERT_EQ(::chown((destination() / "world_ends.dbf").c_str(), 0, 0), 0);

    std::string job = testing::read_file(dir_ / "job.cfg");
    job.erase(job.find("unjoined_ends true\n"));
    testing::write_file(dir_ / "job.cfg", job);
    write_world(5, 4);
    const process_result result = run({}, true);
    ASSERT_TRUE(result.exited) << "killed by signal " << result.signal;
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.err, "Unable to write the road end report.\n");
    EXPECT_EQ(origins(outputs(), previous_, {}), all_from("previous"));
    EXPECT_EQ(strays(), std::vector<std::string>{});
}

} // namespace
} // namespace tarvane
