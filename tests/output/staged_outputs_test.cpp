#include "output/interruption.hpp"
#include "output/output_error.hpp"
#include "output/staged_outputs.hpp"
#include "support/temp_dir.hpp"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <sys/stat.h>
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

// A directory on another file system than the temporary directory, where a
// temporary file cannot be renamed into the destination: the rename of that
// output fails, with the outputs before it already in place. It is reached
// from the destination through a link.
class other_device {
public:
    other_device() {
        char name[] = "/dev/shm/tarvane-staged-XXXXXX";
        if (::mkdtemp(name) != nullptr) {
            path_ = name;
        }
    }
    ~other_device() {
        if (!path_.empty()) {
            fs::remove_all(path_);
        }
    }
    other_device(const other_device&) = delete;
    other_device& operator=(const other_device&) = delete;

    // Whether a rename from here to `directory` fails as it should.
    bool crosses_to(const fs::path& directory) const {
        struct stat here {};
        struct stat there {};
        return !path_.empty() && ::stat(path_.c_str(), &here) == 0 &&
               ::stat(directory.c_str(), &there) == 0 && here.st_dev != there.st_dev;
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// Whichever output fails to go in, the outputs put in before it are taken
// out again and the previous ones put back: the destination ends as it was,
// byte for byte, with no aside and no temporary file; the staged removal is
// kept too. With nothing failing, every output is new and the removal gone.
TEST(staged_outputs, a_commit_that_fails_at_any_output_leaves_the_destination_as_it_was) {
    testing::temp_dir dir;
    other_device elsewhere;
    if (!elsewhere.crosses_to(dir.path())) {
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
        fs::create_symlink(elsewhere.path(), dir / "elsewhere");
        {
            const platform::directory destination = platform::directory::open(dir.path());
            staged_outputs outputs(destination);
            for (std::size_t i = 0; i < names.size(); ++i) {
                const std::string temporary =
                    i == failing ? "elsewhere/" + names[i] : temporary_name();
                write_file(dir / temporary, "new " + names[i]);
                outputs.stage(names[i], temporary, "cannot replace " + names[i]);
            }
            outputs.stage_removal("a.cpg");
            if (failing == names.size()) {
                outputs.commit();
                fs::remove(dir / "elsewhere");
                continue;
            }
            try {
                outputs.commit();
                ADD_FAILURE() << "no failure";
            } catch (const output_error& error) {
                EXPECT_EQ(error.message(), "cannot replace " + names[failing]);
            }
        }
        fs::remove(dir / "elsewhere");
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
