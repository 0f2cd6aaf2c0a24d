// Whole jobs whose files are named with letters outside any 8-bit code page
// (the narrow literals here are UTF-8): the job file under such a folder,
// given on the command line, a world "ostrov_čšž.wrp", a destination and a
// model search path with accents, an included file and models of such names.
// The outputs take the world's name, and the run log shows every path as
// the job file writes it.
#include "platform/path_text.hpp"
#include "support/info_text.hpp"
#include "support/p3d_writer.hpp"
#include "support/process.hpp"
#include "support/system.hpp"
#include "support/temp_dir.hpp"
#include "support/world_writer.hpp"

#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <string>

namespace tarvane {
namespace {

namespace fs = std::filesystem;
using platform::path_from_utf8;
using ::testing::HasSubstr;
using testing::info_quoted;
using ::testing::Not;
using ::testing::StartsWith;

// A straight piece from (0, -5) to (0, 5) in model space.
const std::map<std::string, testing::p3d_xyz> straight{
    {"LB", {-3, 0, -5}}, {"PB", {3, 0, -5}}, {"LE", {-3, 0, 5}}, {"PE", {3, 0, 5}}};

class non_ascii_names : public ::testing::Test {
protected:
    non_ascii_names() { fs::create_directories(path_from_utf8(destination())); }

    // A path under the test's directory, as text.
    std::string at(const std::string& relative) const {
        return platform::utf8_text(dir_.path()) + "/" + relative;
    }
    void write(const std::string& path_text, const std::string& bytes) const {
        testing::write_file(path_from_utf8(path_text), bytes);
    }

    std::string job() const { return at("úlohy_ň/úloha.cfg"); }
    std::string destination() const { return at("výstup_ěř"); }
    std::string models() const { return at("modely_ů"); }

    // A model file on the search path for the world's name of it, which
    // uses backslashes.
    void write_model(const std::string& folder, const std::string& file_name) const {
        const std::string name = platform::game_file_name_text(file_name);
        write(models() + "/" + folder + "/" + name,
              testing::p3d_file_bytes(testing::road_model_p3d(straight)));
    }

    // Two pieces in a line and a third apart, of the models `first` and
    // `second`, in a world at `source`; the job's rules come from a file
    // that it includes.
    testing::process_result run(const std::string& source, const std::string& first,
                                const std::string& second) const {
        testing::world_description world;
        world.objects = {{testing::placement(0, 0, 0), 0, first},
                         {testing::placement(0, 10, 0), 1, first},
                         {testing::placement(40, 0, 0), 2, second}};
        write(source, testing::world_file_bytes(world));
        const std::string rules =
            at("úlohy_ň/pravidla_\xF0\x90\x90\xB7.cfg"); // a letter of four bytes
        write(rules, "prefixes\n{\n    include \"silnice\\\\\"\n}\n"
                     "layer asfalt\n{\n    include \"asfalt\"\n}\n"
                     "layer cesta\n{\n    include \"cesta\"\n}\n");
        write(job(), "source " + info_quoted(source) + "\ndestination " +
                         info_quoted(destination()) + "\nsearch_path " + info_quoted(models()) +
                         "\n#include " + info_quoted(rules) + "\n");
        return testing::run_process(TARVANE_BINARY, {job()});
    }

    std::set<std::string> destination_names() const {
        std::set<std::string> names;
        for (const fs::directory_entry& entry :
             fs::directory_iterator(path_from_utf8(destination()))) {
            names.insert(platform::utf8_text(entry.path().filename()));
        }
        return names;
    }

    std::string echo(const std::string& source) const {
        return "Loaded settings from \"" + job() + "\".\nSource file \"" + source +
               "\".\nDestination directory \"" + destination() + "\".\n\n";
    }

    testing::temp_dir dir_;
};

TEST_F(non_ascii_names, name_the_outputs_after_the_world_and_show_in_the_log_as_written) {
    const std::string source = at("svět/ostrov_čšž.wrp");
    write_model("silnice", "asfalt_č.p3d");
    // A model name as an 8-bit tool writes it: "č" in Windows-1250.
    write_model("silnice", "cesta_\xE8.p3d");
    const testing::process_result result =
        run(source, "silnice\\asfalt_č.p3d", "silnice\\cesta_\xE8.p3d");
    ASSERT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(result.err, "");

    EXPECT_EQ(destination_names(),
              (std::set<std::string>{"ostrov_čšž.shp", "ostrov_čšž.shx", "ostrov_čšž.dbf",
                                     "ostrov_čšž.log", "RoadsLib.cfg.template"}));
    const std::string log = testing::read_file(path_from_utf8(destination() + "/ostrov_čšž.log"));
    EXPECT_THAT(log, StartsWith(echo(source)));
    // Both models were found and read: their three pieces are matched.
    EXPECT_THAT(log, Not(HasSubstr("could not be found")));
    EXPECT_THAT(log, HasSubstr("\nMatching 3 road pieces.\n"));
    EXPECT_THAT(result.out, HasSubstr(log));
}

// A job file saved in an 8-bit code page: POSIX names files by bytes and runs
// the job as it stands, Windows can name no file by such text.
TEST_F(non_ascii_names, a_source_path_that_is_not_utf8_is_bytes_on_posix_and_refused_on_windows) {
    const std::string source = at("ostrov_\xE8.wrp");
    write_model("silnice", "asfalt.p3d");
    if (!testing::posix_system) {
        write(job(), "source " + info_quoted(source) + "\ndestination " +
                         info_quoted(destination()) + "\n");
        const testing::process_result result = testing::run_process(TARVANE_BINARY, {job()});
        EXPECT_EQ(result.exit_status, 1);
        EXPECT_EQ(result.err, "The configuration file has a \"source\" value \"" + source +
                                  "\" that is not UTF-8 text; save the file as UTF-8.\n");
        EXPECT_TRUE(destination_names().empty());
        return;
    }
    const testing::process_result result =
        run(source, "silnice\\asfalt.p3d", "silnice\\asfalt.p3d");
    ASSERT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(destination_names(),
              (std::set<std::string>{"ostrov_\xE8.shp", "ostrov_\xE8.shx", "ostrov_\xE8.dbf",
                                     "ostrov_\xE8.log", "RoadsLib.cfg.template"}));
    EXPECT_THAT(testing::read_file(path_from_utf8(destination() + "/ostrov_\xE8.log")),
                StartsWith(echo(source)));
}

} // namespace
} // namespace tarvane
