/*
 * Makes the writers of the road shapefile, the library template and the end report fail at
 * different stages, and checks the message thrown and what is left in the destination. The fixture
 * fills a directory with a road network and four old output files; a test then blocks a name,
 * limits the file size or swaps a temporary file, and runs a writer through failure_of. Blocking a
 * temporary depends on foretelling its name from a counter in the process, so the name must be
 * worked out right before the writer runs. The last step compares the directory listing and the
 * old contents.
 */
#include "output/end_report.hpp"
#include "output/output_error.hpp"
#include "output/road_library_template.hpp"
#include "output/road_shapefile.hpp"
#include "output/staged_outputs.hpp"
#include "road_fixture.hpp"
#include "support/temp_dir.hpp"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace tarvane {
namespace {

using ::testing::ElementsAre;
using testing::road_fixture;

// The message of the output_error that `write` throws; empty when it throws
// none.
std::string failure_of(const std::function<void()>& write) {
    // Only output_error is caught; an exception of another type leaves the function and fails the
    // test.
    try {
        write();
    } catch (const output_error& error) {
        return error.message();
    }
    return {};
}

// A destination holding the outputs of an earlier run, whose content every
// failing run must leave as it was.
class failing_output : public ::testing::Test {
protected:
    road_fixture f;
    // The state that expect_previous_outputs checks against. A test that puts a directory in place
    // of one of these files must erase its entry here and pass the name as `extra` instead.
    std::map<std::string, std::string> previous{{"terrain.shp", "old shapes"},
                                                {"terrain.shx", "old index"},
                                                {"terrain.dbf", "old table"},
                                                {"RoadsLib.cfg.template", "old template"}};

    void SetUp() override {
        const tag_rule& road = f.layer("Road");
        // The amount matters: the test with the file size limit needs the shapes to grow past 100
        // KiB. The tests that read the shapefile back count 40 roads from these 20 chains.
        for (int i = 0; i < 20; ++i) {
            f.chain(testing::zigzag(513, {0, 100.0f * static_cast<float>(i)}), road);
        }
        for (const auto& [name, content] : previous) {
            testing::write_file(f.dir / name, content);
        }
    }

    std::string write_shapefile() {
        return failure_of([&] { f.write(); });
    }
    std::string write_template() {
        return failure_of([&] {
            layer_ids ids{{"Road", 1}};
            write_road_library_template(f.dir.path(), "Tarvane (Release 3)", f.network.layer_names,
                                        ids);
        });
    }
    // Occupies `name` in the destination with a directory.
    void block(const std::filesystem::path& name) { std::filesystem::create_directory(name); }
    // The temporary name that the next writer is handed (or the one `ahead`
    // writers later): names count up within the process.
    std::filesystem::path next_temporary(unsigned long ahead = 1) const {
        // Asking for a name uses up a number. If this one ends in -7, the next writer gets -8,
        // which is 7 plus the default `ahead` of 1. Another name taken between this call and the
        // writer makes the result stale.
        const std::string last = temporary_name();
        // The number is what follows the last dash; the rest of the name, dash included, is kept
        // as it is.
        const std::size_t dash = last.rfind('-');
        return f.dir / (last.substr(0, dash + 1) +
                        std::to_string(std::stoul(last.substr(dash + 1)) + ahead));
    }

    // The earlier outputs are untouched, and nothing but them and `extra`
    // lies in the destination.
    void expect_previous_outputs(std::vector<std::string> extra = {}) {
        for (const auto& [name, content] : previous) {
            EXPECT_EQ(testing::read_file(f.dir / name), content) << name;
        }
        // A name both in `extra` and still in `previous` would be expected twice and fail the
        // comparison. Leftover temporaries fail it too, as the whole listing must match.
        std::vector<std::string> expected = extra;
        for (const auto& entry : previous) {
            expected.push_back(entry.first);
        }
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(f.listing(), expected);
    }
};

TEST_F(failing_output, a_shapefile_that_cannot_be_created) {
    // A directory at the name of the index makes its creation fail. Only that directory may
    // remain, so a .shp created before it has to be removed again.
    const std::filesystem::path blocked = next_temporary().string() + ".shx";
    block(blocked);
    EXPECT_EQ(write_shapefile(), "Unable to create the road shapefile.");
    expect_previous_outputs({blocked.filename().string()});
}

TEST_F(failing_output, an_attribute_table_that_cannot_be_created) {
    // The table has a message of its own, and the temporaries of the shapes must be gone as well.
    const std::filesystem::path blocked = next_temporary().string() + ".dbf";
    block(blocked);
    EXPECT_EQ(write_shapefile(), "Unable to create the road attribute table.");
    expect_previous_outputs({blocked.filename().string()});
}

TEST_F(failing_output, a_destination_that_does_not_exist) {
    f.settings.destination = f.dir / "missing";
    EXPECT_EQ(failure_of([&] {
                  write_road_shapefile(f.dir / "missing" / "terrain", f.network, f.untagged,
                                       f.settings, f.one_thread);
              }),
              "Unable to create the road shapefile.");
    // No extra name is passed, so the test also fails if the writer creates the missing directory.
    expect_previous_outputs();
}

TEST_F(failing_output, a_target_that_cannot_be_replaced_replaces_none) {
    // A file can't be renamed over a directory, so the temporaries can be written but .shx can't
    // take its place. The old .shp and .dbf must survive that too.
    std::filesystem::remove(f.dir / "terrain.shx");
    block(f.dir / "terrain.shx");
    previous.erase("terrain.shx");
    EXPECT_EQ(write_shapefile(), "Unable to write the road shapefile.");
    expect_previous_outputs({"terrain.shx"});
}

TEST_F(failing_output, a_file_size_limit_while_writing_the_shapes) {
    // In a child, so that the limit binds only the run under test. With
    // SIGXFSZ ignored, writes beyond the limit fail with EFBIG.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // By default SIGXFSZ would kill the child before the writer could report the error.
        std::signal(SIGXFSZ, SIG_IGN);
        // Soft and hard limit are both 102400 bytes, and they hold for each file, not for the sum
        // of them.
        const rlimit limit{100 * 1024, 100 * 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        // The child reports by exit code: 10 for the expected message, 11 for no failure, 12 for
        // another message. _exit skips destructors and exit handlers, so the child doesn't tear
        // down its copy of the fixture while the parent still needs the directory.
        const std::string message = write_shapefile();
        ::_exit(message == "Unable to write the road shapefile." ? 10 : message.empty() ? 11 : 12);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 10);
    // The child worked in the same directory, so the parent sees what it left there.
    expect_previous_outputs();
}

TEST_F(failing_output, a_template_that_cannot_be_written) {
    // The template is a single file, and its temporary has no extension.
    const std::filesystem::path blocked = next_temporary();
    block(blocked);
    EXPECT_EQ(write_template(), "Unable to write the road library template.");
    expect_previous_outputs({blocked.filename().string()});
}

TEST_F(failing_output, a_template_that_cannot_replace_its_target) {
    std::filesystem::remove(f.dir / "RoadsLib.cfg.template");
    block(f.dir / "RoadsLib.cfg.template");
    previous.erase("RoadsLib.cfg.template");
    EXPECT_EQ(write_template(), "Unable to write the road library template.");
    expect_previous_outputs({"RoadsLib.cfg.template"});
}

// The job's outputs are staged together: none replaces its previous file
// before all are written, and a template that can't take its place keeps the
// shapefile from taking its own.
TEST_F(failing_output, staged_outputs_replace_all_or_nothing) {
    // Declared outside the block because the second run below passes the same ids to the template.
    layer_ids ids;
    const platform::directory destination = platform::directory::open(f.dir.path());
    {
        // The inner scope ends the life of `outputs` before the directory is checked: the
        // temporaries must be gone by then.
        staged_outputs outputs(destination);
        ids = write_road_shapefile("terrain", f.network, f.untagged, f.settings, f.one_thread,
                                   outputs);
        write_road_library_template("Tarvane (Release 3)", f.network.layer_names, ids, outputs);
        // Four old files and four temporaries, three for the shapefile and one for the template,
        // make eight.
        EXPECT_EQ(f.listing().size(), previous.size() + 4); // the temporaries
        // Blocked only now, so that both writers succeed and the commit is what fails.
        std::filesystem::remove(f.dir / "RoadsLib.cfg.template");
        block(f.dir / "RoadsLib.cfg.template");
        previous.erase("RoadsLib.cfg.template");
        EXPECT_EQ(failure_of([&] { outputs.commit(); }),
                  "Unable to write the road library template.");
    }
    expect_previous_outputs({"RoadsLib.cfg.template"});

    // With the directory gone, a new set of staged outputs can replace all the targets.
    std::filesystem::remove(f.dir / "RoadsLib.cfg.template");
    staged_outputs outputs(destination);
    write_road_shapefile("terrain", f.network, f.untagged, f.settings, f.one_thread, outputs);
    write_road_library_template("Tarvane (Release 3)", f.network.layer_names, ids, outputs);
    outputs.commit();
    EXPECT_EQ(testing::read_roads(f.output_base()).size(), 40u);
    EXPECT_THAT(f.listing(),
                ElementsAre("RoadsLib.cfg.template", "terrain.dbf", "terrain.shp", "terrain.shx"));
}

// The commit syncs and renames only the files the writers wrote: whatever
// stands at one of the temporary names by then (another file put in its
// place, a hard link to a file elsewhere, a symbolic link to the file written,
// moved away, or a FIFO, which must not stall the commit) fails it with that
// output's message before anything is renamed. The end report's files are
// written apart and taken over, as by the job.
TEST_F(failing_output, a_temporary_replaced_before_the_commit_fails_the_commit) {
    enum class replacement { none, other_file, hard_link, symbolic_link, fifo };
    const std::string roads = "Unable to write the road shapefile.";
    const std::string report = "Unable to write the road end report.";
    const struct {
        replacement by;
        unsigned long writer;  // 0 roads, 1 template, 2 end report
        const char* extension; // of the temporary
        std::string failure;
    } cases[] = {
        {replacement::none, 0, ".shp", ""},
        {replacement::other_file, 0, ".shp", roads},
        {replacement::other_file, 0, ".shx", roads},
        {replacement::other_file, 0, ".dbf", roads},
        {replacement::other_file, 1, "", "Unable to write the road library template."},
        {replacement::other_file, 2, ".shp", report},
        {replacement::other_file, 2, ".shx", report},
        {replacement::other_file, 2, ".dbf", report},
        {replacement::hard_link, 0, ".dbf", roads},
        {replacement::symbolic_link, 2, ".shx", report},
        {replacement::fifo, 0, ".shx", roads},
    };
    // Outside the destination, so that its files don't appear in the listing. Hard links and
    // renames between the two directories need both on one file system.
    testing::temp_dir elsewhere;
    testing::write_file(elsewhere / "victim", "not an output");
    const platform::directory destination = platform::directory::open(f.dir.path());
    for (const auto& c : cases) {
        // The writers below take their names in the order of `writer`. If the last number was 7,
        // the roads get 8, the template 9 and the end report 10.
        const std::filesystem::path temporary = next_temporary(1 + c.writer).string() + c.extension;
        SCOPED_TRACE(temporary.filename().string());
        std::string failure;
        {
            staged_outputs outputs(destination);
            // The end report is staged apart; after adopt, the one commit of `outputs` covers its
            // files too and fails with the report's message.
            staged_outputs report_outputs(destination);
            layer_ids ids = write_road_shapefile("terrain", f.network, f.untagged, f.settings,
                                                 f.one_thread, outputs);
            write_road_library_template("Tarvane (Release 3)", f.network.layer_names, ids, outputs);
            write_end_report("terrain", {}, report_outputs);
            outputs.adopt(report_outputs);
            // Confirms the foretold name. With a wrong one, the swap would leave the writer's file
            // alone and the case would test nothing.
            ASSERT_TRUE(std::filesystem::is_regular_file(temporary));
            std::filesystem::remove(elsewhere / "moved");
            switch (c.by) {
            case replacement::none:
                break;
            case replacement::other_file:
                testing::write_file(f.dir / "other", "new shapes");
                // The rename puts a different file at the name; writing to the temporary directly
                // would change only the content of the same file.
                std::filesystem::rename(f.dir / "other", temporary);
                break;
            case replacement::hard_link:
                std::filesystem::remove(temporary);
                std::filesystem::create_hard_link(elsewhere / "victim", temporary);
                break;
            case replacement::symbolic_link:
                // The link leads to the very file that was written, so a check that follows links
                // would find nothing wrong.
                std::filesystem::rename(temporary, elsewhere / "moved");
                std::filesystem::create_symlink(elsewhere / "moved", temporary);
                break;
            case replacement::fifo:
                // mkfifo fails on a name that exists. Opening a FIFO to read normally waits for a
                // writer, which is how a commit could stall.
                std::filesystem::remove(temporary);
                ASSERT_EQ(::mkfifo(temporary.c_str(), 0644), 0);
                break;
            }
            failure = failure_of([&] { outputs.commit(); });
        }
        EXPECT_EQ(failure, c.failure);
        EXPECT_EQ(testing::read_file(elsewhere / "victim"), "not an output");
        if (c.by == replacement::none) {
            EXPECT_THAT(f.listing(), ElementsAre("RoadsLib.cfg.template", "terrain.dbf",
                                                 "terrain.shp", "terrain.shx", "terrain_ends.dbf",
                                                 "terrain_ends.shp", "terrain_ends.shx"));
            // This case commits, so the report's files are removed and the old contents put back
            // for the cases that follow.
            for (const char* name : {"terrain_ends.dbf", "terrain_ends.shp", "terrain_ends.shx"}) {
                std::filesystem::remove(f.dir / name);
            }
            for (auto& [name, content] : previous) {
                testing::write_file(f.dir / name, content);
            }
        } else {
            // Whatever was put at the temporary name must be gone as well, since no extra name is
            // allowed.
            expect_previous_outputs();
        }
    }
}

TEST_F(failing_output, the_same_destination_is_written_once_the_blocks_are_gone) {
    const std::filesystem::path blocked = next_temporary().string() + ".dbf";
    block(blocked);
    EXPECT_NE(write_shapefile(), "");
    // The second run gets a new temporary name, but the directory would still show up in the final
    // listing.
    std::filesystem::remove(blocked);
    EXPECT_EQ(write_shapefile(), "");
    EXPECT_EQ(write_template(), "");
    EXPECT_EQ(testing::read_roads(f.output_base()).size(), 40u);
    EXPECT_THAT(f.listing(),
                ElementsAre("RoadsLib.cfg.template", "terrain.dbf", "terrain.shp", "terrain.shx"));
}

} // namespace
} // namespace tarvane
