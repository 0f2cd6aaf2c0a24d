// Runs the built tool on small jobs and compares the run log, line by line,
// through the loading and matching phases.
#include "support/p3d_writer.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"
#include "support/world_writer.hpp"

#include <algorithm>
#include <array>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using tarvane::testing::p3d_xyz;

// Splits on newlines and keeps blank lines as empty strings. std::getline yields nothing after a
// final newline, so "a\n\n" gives "a" and "", while "a\n" and "a" both give just "a".
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

void expect_same_lines(const std::string& actual, const std::vector<std::string>& expected) {
    const std::vector<std::string> lines = lines_of(actual);
    for (std::size_t i = 0; i < std::max(lines.size(), expected.size()); ++i) {
        EXPECT_EQ(i < lines.size() ? lines[i] : "<none>",
                  i < expected.size() ? expected[i] : "<none>")
            << "line " << i + 1;
    }
    // lines_of cannot tell an ended last line from an unended one, so the final newline is checked
    // on the raw text. An empty text passes here.
    EXPECT_TRUE(actual.empty() || actual.back() == '\n') << "the last line is not ended";
}

// A straight piece from (0, -5) to (0, 5) in model space.
const std::map<std::string, p3d_xyz> straight{
    {"LB", {-3, 0, -5}}, {"PB", {3, 0, -5}}, {"LE", {-3, 0, 5}}, {"PE", {3, 0, 5}}};

// Nine floats of an identity rotation followed by the position. The second position value is the
// height, fixed at 0, so the map's y goes into the third: at(0, 10) ends in 0, 0, 10.
std::array<float, 12> at(float x, float y) {
    return {1, 0, 0, 0, 1, 0, 0, 0, 1, x, 0, y};
}

class loading_log : public ::testing::Test {
protected:
    // Only these four models exist on the search path. Under the rules in job_text, asphalt
    // matches the layer alone, bridge_asphalt matches both the layer and the glue block, and dirt
    // matches neither. The half model carries the two points at one end and lacks the pair at the
    // other.
    loading_log() {
        fs::create_directory(dir / "out");
        write_model("roads/asphalt.p3d", straight);
        write_model("roads/dirt.p3d", straight);
        write_model("roads/bridge_asphalt.p3d", straight);
        write_model("roads/half.p3d", {{"LB", {-3, 0, -5}}, {"PB", {3, 0, -5}}});
    }

    void write_model(const std::string& relative, const std::map<std::string, p3d_xyz>& points) {
        tarvane::testing::write_file(
            dir / "p" / relative,
            tarvane::testing::p3d_file_bytes(tarvane::testing::road_model_p3d(points)));
    }

    // The object's id is the number of objects already placed, so ids run 0, 1, 2 in order of
    // placement.
    void place(const std::string& model_path, float x, float y) {
        world.objects.push_back(
            {at(x, y), static_cast<std::uint32_t>(world.objects.size()), model_path});
    }

    // INFO strings escape backslashes, so the prefix "roads\" is written doubled.
    std::string job_text() const {
        return "source \"" + source().string() + "\"\n" + "destination \"" +
               (dir / "out").string() + "\"\n" + "search_path \"" + (dir / "p").string() + "\"\n" +
               "prefixes\n{\n    include \"roads\\\\\"\n}\n"
               "layer asphalt\n{\n    include \"asphalt\"\n}\n"
               "glue\n{\n    include \"bridge\"\n}\n"
               "snap_threshold 1\n" +
               extra_job;
    }

    fs::path source() const { return dir / "world.wrp"; }

    // Writes the world and the job afresh on each call, so a test may change world, extra_job or
    // job_prefix and run again. The out directory is kept between calls, so results of one run
    // must be read before the next.
    tarvane::testing::process_result run() {
        tarvane::testing::write_file(source(), tarvane::testing::world_file_bytes(world));
        tarvane::testing::write_file(dir / "job.cfg", job_prefix + job_text());
        return tarvane::testing::run_process(TARVANE_BINARY, {(dir / "job.cfg").string()});
    }

    // The lines that every expected log here begins with. The closing empty string stands for the
    // blank line before the loading phase.
    std::vector<std::string> echo_lines() const {
        return {"Loaded settings from \"" + (dir / "job.cfg").string() + "\".",
                "Source file \"" + source().string() + "\".",
                "Destination directory \"" + (dir / "out").string() + "\".", ""};
    }

    std::string log_file() const { return tarvane::testing::read_file(dir / "out" / "world.log"); }

    tarvane::testing::temp_dir dir;
    tarvane::testing::world_description world;
    std::string extra_job;  // appended to the job file
    std::string job_prefix; // put before the job file's first key
};

// Nine objects give five pieces: two asphalt, two dirt and one bridge_asphalt. The missing and
// half models drop out, and the oak and the rock lie outside the "roads\" prefix. The second dirt
// piece brings no second warning, and the rock, having no directory, adds no line to the directory
// list.
TEST_F(loading_log, reports_warnings_left_out_models_and_the_piece_count) {
    place("roads\\asphalt.p3d", 0, 0);
    place("roads\\asphalt.p3d", 0, 10);
    place("roads\\dirt.p3d", 0, 20);
    place("roads\\bridge_asphalt.p3d", 0, 30);
    place("trees\\oak.p3d", 50, 50);
    place("roads\\missing.p3d", 0, 40);
    place("roads\\half.p3d", 0, 50);
    place("roads\\dirt.p3d", 0, 60);
    place("rock.p3d", 70, 70);
    const auto result = run();
    ASSERT_TRUE(result.exited) << result.err;
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.err, "");

    std::vector<std::string> expected = echo_lines();
    // Tag warnings come in order of placement, ahead of the lists, which follow once the objects
    // have been gone through.
    const std::vector<std::string> phases{
        "Loading roads and models.",
        "Warning: roads\\dirt.p3d does not match any tags.",
        "Warning: roads\\bridge_asphalt.p3d matches multiple tags.",
        "The following models could not be found in the model search path:",
        "  roads\\missing.p3d",
        "",
        "The following models do not have any road memory points and were ignored:",
        "  roads\\half.p3d",
        "",
        "Objects from the following directories were ignored:",
        "  trees",
        "",
        "Building a spatial index of road pieces.",
        "Matching 5 road pieces."};
    expected.insert(expected.end(), phases.begin(), phases.end());
    expect_same_lines(log_file(), expected);
    // The console repeats the log after the banner.
    const std::string log = log_file();
    // Must stop the test on failure: with a shorter console text the unsigned subtraction below
    // would wrap and substr would throw.
    ASSERT_GE(result.out.size(), log.size());
    EXPECT_EQ(result.out.substr(result.out.size() - log.size()), log);
}

// With nothing placed, the list headings are left out altogether, but the index and matching lines
// still appear, with a count of 0.
TEST_F(loading_log, an_empty_world_matches_zero_pieces) {
    const auto result = run();
    ASSERT_TRUE(result.exited) << result.err;
    EXPECT_EQ(result.err, "");

    std::vector<std::string> expected = echo_lines();
    for (const char* line :
         {"Loading roads and models.", "Building a spatial index of road pieces.",
          "Matching 0 road pieces."}) {
        expected.emplace_back(line);
    }
    expect_same_lines(log_file(), expected);
}

TEST_F(loading_log, a_truncated_world_stops_after_the_lines_printed_so_far) {
    place("roads\\dirt.p3d", 0, 0);
    // The last seven bytes are a little-endian length of 16 with only three bytes after it, which
    // runs past the end of the file. The explicit 7 is needed because the literal holds zero bytes
    // that would otherwise end the string early.
    world.trailing = std::string(52, '\0') + std::string("\x10\0\0\0abc", 7);
    const auto result = run();
    ASSERT_TRUE(result.exited) << result.err;
    // Bad input ends the job with a non-zero status.
    EXPECT_NE(result.exit_status, 0);
    EXPECT_EQ(result.err,
              "A size field in the file specified a length that exceeds the end of the file.\n"
              "While reading \"" +
                  source().string() + "\".\n");

    // The dirt warning is expected because the objects are read before the bad length is reached.
    // The error itself goes to standard error and not to the log.
    std::vector<std::string> expected = echo_lines();
    expected.emplace_back("Loading roads and models.");
    expected.emplace_back("Warning: roads\\dirt.p3d does not match any tags.");
    expect_same_lines(log_file(), expected);
    EXPECT_FALSE(fs::exists(dir / "out" / "world.shp"));
}

TEST_F(loading_log, a_byte_order_mark_before_the_job_changes_no_output) {
    place("roads\\asphalt.p3d", 0, 0);
    place("roads\\asphalt.p3d", 0, 10);
    place("roads\\dirt.p3d", 0, 20);
    const auto outputs = [&] {
        std::vector<std::string> files;
        for (const char* name :
             {"world.shp", "world.shx", "world.dbf", "RoadsLib.cfg.template", "world.log"}) {
            files.push_back(tarvane::testing::read_file(dir / "out" / name));
        }
        return files;
    };
    const auto plain = run();
    ASSERT_EQ(plain.exit_status, 0) << plain.err;
    // Taken before the second run, which writes to the same directory.
    const std::vector<std::string> without_mark = outputs();

    job_prefix = "\xEF\xBB\xBF";
    const auto marked = run();
    ASSERT_EQ(marked.exit_status, 0) << marked.err;
    // Both runs use the same paths, so even the echoed file names must agree.
    EXPECT_EQ(marked.out, plain.out);
    EXPECT_EQ(outputs(), without_mark);
}

TEST_F(loading_log, a_world_file_of_another_kind_is_warned_about_and_read_on) {
    struct signature_case {
        std::string signature;
        std::vector<std::string> warning;
    };
    // The lower-case entry shows that the signature is compared with regard to case. Only the
    // signature changes between cases, so the single road piece is still read and counted.
    const signature_case cases[] = {
        {"8WVR", {}},
        {"OPRW",
         {"Warning: the source file is a binarized world (OPRW); only editable world files "
          "(8WVR) can be read."}},
        {"8wvr",
         {"Warning: the source file does not begin with \"8WVR\"; it may not be an editable "
          "world file."}},
    };
    place("roads\\asphalt.p3d", 0, 0);
    for (const signature_case& c : cases) {
        SCOPED_TRACE(c.signature);
        world.header.signature = c.signature;
        const auto result = run();
        EXPECT_EQ(result.exit_status, 0) << result.err;
        std::vector<std::string> expected = echo_lines();
        expected.emplace_back("Loading roads and models.");
        expected.insert(expected.end(), c.warning.begin(), c.warning.end());
        expected.emplace_back("Building a spatial index of road pieces.");
        expected.emplace_back("Matching 1 road pieces.");
        expect_same_lines(log_file(), expected);
    }
}

TEST_F(loading_log, a_malformed_model_is_named_by_the_file_found_and_the_world_s_name) {
    // Found without regard to letter case, the file's own name is shown.
    tarvane::testing::write_file(dir / "p" / "roads" / "Broken.p3d", "MLOD\1\1\0\0");
    place("roads\\asphalt.p3d", 0, 0);
    place("roads\\dirt.p3d", 0, 10);
    struct model_case {
        std::string model_path;
        std::string aliases;
    };
    // The first case reaches the file by a name differing only in case, the second through an
    // alias from old.p3d. In both the error quotes Broken.p3d as it is on disk, then the name the
    // world used in parentheses.
    const model_case cases[] = {
        {"roads\\broken.p3d", ""},
        {"roads\\old.p3d", "aliases { \"roads\\\\old.p3d\" \"roads\\\\broken.p3d\" }\n"},
    };
    for (const model_case& c : cases) {
        SCOPED_TRACE(c.model_path);
        // Drops what the previous case placed and keeps the asphalt and dirt pieces, so each case
        // has the malformed model as its third object, with one good piece after it.
        world.objects.resize(2);
        place(c.model_path, 0, 20);
        place("roads\\asphalt.p3d", 0, 30);
        extra_job = c.aliases;
        const auto result = run();
        EXPECT_EQ(result.exit_status, 1);
        EXPECT_EQ(result.err, "A field in the file exceeds the end of the file.\nWhile reading \"" +
                                  (dir / "p" / "roads" / "Broken.p3d").string() + "\" (" +
                                  c.model_path + ").\n");
    }
}

} // namespace
