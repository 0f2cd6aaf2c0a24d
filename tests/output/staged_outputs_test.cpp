#include "output/interruption.hpp"
#include "output/output_error.hpp"
#include "output/staged_outputs.hpp"
#include "support/rename_breaker.hpp"
#include "support/system.hpp"
#include "support/temp_dir.hpp"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace tarvane {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::write_file;

// Name -> content of every entry in `directory`, hidden ones included.
std::map<std::string, std::string> contents(const fs::path& directory) {
    std::map<std::string, std::string> found;
    for (fs::directory_iterator it(directory), end; it != end; ++it) {
        found[it->path().filename().string()] = read_file(it->path());
    }
    return found;
}

// Whichever output fails to go in, the outputs put in before it are taken
// out again and the previous ones put back: the destination ends as it was,
// byte for byte, with no aside and no temporary file; the staged removal is
// kept too. With nothing failing, every output is new and the removal gone.
TEST(staged_outputs, a_commit_that_fails_at_any_output_leaves_the_destination_as_it_was) {
    testing::temp_dir dir;
    if (!testing::rename_breaker(dir.path()).available()) {
        GTEST_SKIP() << "no second file system at /dev/shm";
    }
    const std::vector<std::string> names = {"a.shp", "a.shx", "new.dbf", "template"};
    const std::map<std::string, std::string> previous = {{"a.shp", "old shapes"},
                                                         {"a.shx", "old index"},
                                                         {"template", "old template"},
                                                         {"a.cpg", "stale code page"}};
    for (std::size_t failing = 0; failing <= names.size(); ++failing) {
        SCOPED_TRACE(failing);
        for (const auto& [name, content] : previous) {
            write_file(dir / name, content);
        }
        {
            const platform::directory destination = platform::directory::open(dir.path());
            staged_outputs outputs(destination);
            // Lets go of the file it broke before the outputs remove their temporaries.
            testing::rename_breaker breaker(dir.path());
            for (std::size_t i = 0; i < names.size(); ++i) {
                const std::string content = "new " + names[i];
                std::string temporary;
                if (i == failing) {
                    temporary = breaker.unrenamable(names[i], content);
                } else {
                    temporary = temporary_name();
                    write_file(dir / temporary, content);
                }
                outputs.stage(names[i], temporary, "cannot replace " + names[i]);
            }
            outputs.stage_removal("a.cpg");
            if (failing == names.size()) {
                outputs.commit();
                continue;
            }
            try {
                outputs.commit();
                ADD_FAILURE() << "no failure";
            } catch (const output_error& error) {
                EXPECT_EQ(error.message(), "cannot replace " + names[failing]);
            }
        }
        EXPECT_EQ(contents(dir.path()), previous);
    }
    EXPECT_EQ(contents(dir.path()),
              (std::map<std::string, std::string>{{"a.shp", "new a.shp"},
                                                  {"a.shx", "new a.shx"},
                                                  {"new.dbf", "new new.dbf"},
                                                  {"template", "new template"}}));
}

// An interruption requested when the commit starts (the signal thread asks
// before it waits for the commit) is seen by the commit, which undoes what it
// did and throws job_interrupted; ended as the application ends it, the
// process leaves the previous outputs and no temporary file.
TEST(staged_outputs, a_commit_that_sees_an_interruption_undoes_itself_with_nothing_changed) {
    TARVANE_POSIX_ONLY("a forked death test and a POSIX signal's exit status");
    // Forked, not started again: the child works in this test's directory.
    GTEST_FLAG_SET(death_test_style, "fast");
    testing::temp_dir dir;
    write_file(dir / "a.shp", "old shapes");
    write_file(dir / "a.cpg", "stale code page");
    const auto commit_interrupted = [&] {
        const platform::directory destination = platform::directory::open(dir.path());
        staged_outputs outputs(destination);
        for (const char* name : {"a.shp", "a.dbf"}) {
            const std::string temporary = temporary_name();
            write_file(dir / temporary, "new");
            outputs.stage(name, temporary, "cannot replace");
        }
        outputs.stage_removal("a.cpg");
        interruption::request(SIGTERM);
        try {
            outputs.commit();
        } catch (const job_interrupted&) {
            interruption::end_process(); // what the application does
        }
        std::exit(0); // not interrupted
    };
    EXPECT_EXIT(commit_interrupted(), ::testing::ExitedWithCode(128 + SIGTERM),
                "^Interrupted: the previous outputs are unchanged.\n$");
    EXPECT_EQ(contents(dir.path()), (std::map<std::string, std::string>{
                                        {"a.cpg", "stale code page"}, {"a.shp", "old shapes"}}));
}

// Temporary names never grow with the target's name: a target whose name
// just fits the file-name limit can still be staged beside itself.
TEST(staged_outputs, temporary_names_are_short_and_unique) {
    const std::string first = temporary_name();
    const std::string second = temporary_name();
    EXPECT_NE(first, second);
    EXPECT_EQ(first.rfind(".tarvane-", 0), 0u);
    EXPECT_EQ(first.find('/'), std::string::npos);
    EXPECT_LT(first.size(), 40u);
}

} // namespace
} // namespace tarvane
