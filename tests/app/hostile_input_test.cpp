// Faults and hostile input, end to end through the tool: whatever the job
// file, the destination's neighbours, the names at the outputs' places or
// the state of the standard streams, nothing is written outside the
// destination and nothing already on disk is lost.

#include "output/shapelib_handles.hpp"
#include "support/p3d_writer.hpp"
#include "support/process.hpp"
#include "support/road_shapefile_reader.hpp"
#include "support/temp_dir.hpp"
#include "support/world_writer.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <map>
#include <shapefil.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tarvane {
namespace {

namespace fs = std::filesystem;
using testing::process_options;
using testing::process_result;
using testing::read_file;
using testing::write_file;

const std::string log_warning_begin = "Warning: The run log \"";
const std::string log_warning_end =
    "\" could not be created; the job reports on the console only.\n";

// A job directory: "job.cfg" over "world.wrp" (two straight pieces of one
// road), models under "models", outputs to "out".
class hostile : public ::testing::Test {
protected:
    hostile() {
        write_job("source world.wrp\n");
        const std::string straight = testing::p3d_file_bytes(testing::road_model_p3d(
            {{"LB", {-4, 0, -5}}, {"PB", {4, 0, -5}}, {"LE", {-4, 0, 5}}, {"PE", {4, 0, 5}}}));
        write_file(dir_ / "models" / "roads" / "straight.p3d", straight);
        write_world(road_of_two());
        fs::create_directories(out());
    }

    // The job file: `source_line`, the fixed rest and `more`.
    void write_job(const std::string& source_line, const std::string& more = "") {
        write_file(dir_ / "job.cfg", source_line +
                                         "destination out\n"
                                         "search_path models\n"
                                         "prefixes { include \"roads\\\\\" }\n"
                                         "layer asphalt { include straight }\n" +
                                         more);
    }

    void write_world(const std::vector<testing::world_object_record>& objects) {
        testing::world_description world;
        world.objects = objects;
        write_file(dir_ / "world.wrp", testing::world_file_bytes(world));
    }

    // `in_child` runs in the child before the tool starts (async-signal-safe
    // calls only).
    process_result run(std::function<void()> in_child = {},
                       std::vector<std::string> arguments = {"job.cfg"}) {
        process_options options;
        options.working_directory = dir_.path();
        options.in_child = std::move(in_child);
        return testing::run_process(TARVANE_BINARY, arguments, options);
    }

    fs::path out() const { return dir_ / "out"; }

    static std::vector<testing::world_object_record> road_of_two() {
        return {{testing::placement(1000, 1000, 0), 1, "roads\\straight.p3d"},
                {testing::placement(1000, 1010, 0), 2, "roads\\straight.p3d"}};
    }

    // Names in the destination, sorted.
    std::vector<std::string> destination_names() const {
        std::vector<std::string> names;
        for (fs::directory_iterator it(out()), end; it != end; ++it) {
            names.push_back(it->path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    const std::vector<std::string> finished_outputs = {"RoadsLib.cfg.template", "world.dbf",
                                                       "world.log", "world.shp", "world.shx"};

    testing::temp_dir dir_;
};

// A source that names no file to call the outputs after ends the job before
// any file is created: the user's files beside the destination, which the
// outputs' names would have hit, stay as they were.
TEST_F(hostile, a_source_without_a_stem_creates_nothing_beside_the_destination) {
    struct source_case {
        std::string source_line;
        std::string message;
    };
    const std::vector<source_case> cases = {
        {"", "The job file names no source world file."},
        {"Source world.wrp\n", "The job file names no source world file."},
        {"source \"\"\n", "The job file names no source world file."},
        {"source .wrp\n", "The source file name \".wrp\" has no stem to name the outputs after."},
        {"source world/.wrp\n",
         "The source file name \".wrp\" has no stem to name the outputs after."},
    };
    for (const char* neighbour : {"out.log", "out.shp", "out.shx", "out.dbf"}) {
        write_file(dir_ / neighbour, "the user's own file\n");
    }
    for (const source_case& c : cases) {
        SCOPED_TRACE(c.source_line);
        write_job(c.source_line);
        const process_result result = run();
        EXPECT_EQ(result.exit_status, 1);
        EXPECT_EQ(result.err, c.message + "\n");
        EXPECT_EQ(destination_names(), std::vector<std::string>{});
        for (const char* neighbour : {"out.log", "out.shp", "out.shx", "out.dbf"}) {
            EXPECT_EQ(read_file(dir_ / neighbour), "the user's own file\n") << neighbour;
        }
        EXPECT_FALSE(fs::exists(dir_ / ".log"));
    }
}

// An output named like one of the job's inputs (the source world file, the
// job file, a file it includes), by its path or as the same file through a
// link, would destroy it: the job ends before it creates, opens for writing
// or removes anything, and every file stays as it was.
TEST_F(hostile, an_output_named_like_an_input_ends_the_job_before_anything_changes) {
    const std::string world = read_file(dir_ / "world.wrp");
    struct overwrite_case {
        std::string name;
        std::string source;                 // the job's source line's value
        std::function<void()> make;         // the inputs' files
        std::vector<std::string> arguments; // of the tool
        std::string message;
    };
    const auto world_at = [&](const std::string& path) {
        return [this, &world, path] { write_file(dir_ / path, world); };
    };
    const auto source_case = [&](const std::string& source, const std::string& output) {
        return overwrite_case{source,
                              source,
                              world_at(source),
                              {"job.cfg"},
                              "The output \"" + output +
                                  "\" would overwrite the source world file \"" + source +
                                  "\"; choose another destination or source name."};
    };
    std::vector<overwrite_case> cases;
    for (const char* extension : {".shp", ".shx", ".dbf", ".cpg", ".log"}) {
        cases.push_back(
            source_case("out/map" + std::string(extension), "out/map" + std::string(extension)));
    }
    cases.push_back(source_case("out/RoadsLib.cfg.template", "out/RoadsLib.cfg.template"));
    cases.push_back(source_case("out/./map.dbf", "out/map.dbf"));
    cases.push_back({"missing_source_named_like_the_log",
                     "out/map.log",
                     [] {},
                     {"job.cfg"},
                     "The output \"out/map.log\" would overwrite the source world file "
                     "\"out/map.log\"; choose another destination or source name."});
    cases.push_back({"end_report_a_hard_link_of_the_source",
                     "world.wrp",
                     [this] { fs::create_hard_link(dir_ / "world.wrp", out() / "world_ends.dbf"); },
                     {"job.cfg"},
                     "The output \"out/world_ends.dbf\" would overwrite the source world file "
                     "\"world.wrp\"; choose another destination or source name."});
    cases.push_back({"source_a_link_to_an_output",
                     "alias.wrp",
                     [this, &world] {
                         write_file(out() / "alias.shx", world);
                         fs::create_symlink(out() / "alias.shx", dir_ / "alias.wrp");
                     },
                     {"job.cfg"},
                     "The output \"out/alias.shx\" would overwrite the source world file "
                     "\"alias.wrp\"; choose another destination or source name."});
    cases.push_back({"job_file_named_like_the_log",
                     "world.wrp",
                     [this] { fs::copy_file(dir_ / "job.cfg", out() / "world.log"); },
                     {"out/world.log"},
                     "The output \"out/world.log\" would overwrite the job file "
                     "\"out/world.log\"; choose another destination or source name."});
    cases.push_back({"included_file_named_like_the_table",
                     "world.wrp",
                     [this] {
                         write_file(out() / "world.dbf", "snap_threshold 1\n");
                         write_job("source world.wrp\n", "#include \"out/world.dbf\"\n");
                     },
                     {"job.cfg"},
                     "The output \"out/world.dbf\" would overwrite the job file "
                     "\"out/world.dbf\"; choose another destination or source name."});
    for (const overwrite_case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(out());
        fs::create_directories(out());
        fs::remove(dir_ / "alias.wrp");
        write_job("source \"" + c.source + "\"\n");
        c.make();
        std::map<std::string, std::string> before;
        for (fs::directory_iterator it(out()), end; it != end; ++it) {
            before[it->path().filename().string()] = read_file(it->path());
        }
        const process_result result = run({}, c.arguments);
        EXPECT_EQ(result.exit_status, 1);
        EXPECT_EQ(result.err, c.message + "\n");
        EXPECT_EQ(result.out.find("Loaded settings"), std::string::npos);
        std::map<std::string, std::string> after;
        for (fs::directory_iterator it(out()), end; it != end; ++it) {
            after[it->path().filename().string()] = read_file(it->path());
        }
        EXPECT_EQ(after, before);
    }
}

// While another job holds the destination, a job ends before it creates or
// changes any file; once the lock is released, the same job runs.
TEST_F(hostile, a_destination_locked_by_another_job_is_left_alone_until_released) {
    write_file(out() / "world.log", "the other job's log\n");
    testing::directory_lock other_job(out());
    process_result result = run();
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.err, "Another job is writing into the destination directory.\n");
    EXPECT_EQ(destination_names(), std::vector<std::string>{"world.log"});
    EXPECT_EQ(read_file(out() / "world.log"), "the other job's log\n");

    other_job.release();
    result = run();
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(destination_names(), finished_outputs);
}

// A symbolic link or a FIFO at the run log's name is a log that cannot be
// created: the warning, the job done, and the link, its target and the FIFO
// as they were. The FIFO has a reader, so that opening it would not fail by
// itself.
TEST_F(hostile, a_link_or_a_fifo_at_the_log_name_is_left_alone) {
    write_file(dir_ / "victim", "not a log\n");
    fs::create_symlink(dir_ / "victim", out() / "world.log");
    process_result result = run();
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(result.err, log_warning_begin + "out/world.log" + log_warning_end);
    EXPECT_NE(result.out.find("Matching 2 road pieces."), std::string::npos);
    EXPECT_TRUE(fs::is_symlink(out() / "world.log"));
    EXPECT_EQ(read_file(dir_ / "victim"), "not a log\n");
    EXPECT_TRUE(fs::is_regular_file(out() / "world.shp"));

    fs::remove(out() / "world.log");
    ASSERT_EQ(::mkfifo((out() / "world.log").c_str(), 0644), 0);
    const int reader = ::open((out() / "world.log").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    result = run();
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(result.err, log_warning_begin + "out/world.log" + log_warning_end);
    EXPECT_NE(result.out.find("Matching 2 road pieces."), std::string::npos);
    char byte = 0;
    EXPECT_EQ(::read(reader, &byte, 1), 0); // nothing written, and the writer gone
    ::close(reader);
    struct stat status {};
    ASSERT_EQ(::lstat((out() / "world.log").c_str(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));
}

// A hard link at the run log's name is another name of a file outside the
// destination: the log is created as a file of its own, and the other name
// keeps its contents.
TEST_F(hostile, a_hard_link_at_the_log_name_is_not_written_through) {
    write_file(dir_ / "victim", "not a log\n");
    fs::create_hard_link(dir_ / "victim", out() / "world.log");
    const process_result result = run();
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(read_file(dir_ / "victim"), "not a log\n");
    EXPECT_EQ(fs::hard_link_count(dir_ / "victim"), 1u);
    EXPECT_EQ(fs::hard_link_count(out() / "world.log"), 1u);
    EXPECT_NE(read_file(out() / "world.log").find("Matching 2 road pieces."), std::string::npos);
}

// Whatever stands at the temporary names of the job's outputs before it
// starts (they are made of its process id: a file left by a killed job, or
// something put there on purpose) is never opened or written through: a FIFO
// does not stall the job, and neither a hard link nor a symbolic link to a
// file outside the destination lets the job overwrite that file.
TEST_F(hostile, things_at_the_temporary_names_are_never_written_through) {
    write_file(dir_ / "victim", "not an output\n");
    ASSERT_EQ(run().exit_status, 0);
    const std::string complete_log = read_file(out() / "world.log");
    const std::string shapes = read_file(out() / "world.shp");

    // "<out>/.tarvane-<pid>-1" and its extensions, made in the child, which
    // keeps its process id through exec; formatted without allocating.
    const std::string prefix = (fs::absolute(out()) / ".tarvane-").string();
    const std::string victim = fs::absolute(dir_ / "victim").string();
    const process_result result = run([&prefix, &victim] {
        char name[4096];
        std::size_t length = prefix.copy(name, sizeof name - 32);
        char digits[16];
        std::size_t count = 0;
        for (pid_t pid = ::getpid(); pid > 0; pid /= 10) {
            digits[count++] = static_cast<char>('0' + pid % 10);
        }
        while (count > 0) {
            name[length++] = digits[--count];
        }
        auto with = [&](const char* extension) {
            std::size_t end = length;
            for (const char* c = extension; *c != '\0'; ++c) {
                name[end++] = *c;
            }
            name[end] = '\0';
            return name;
        };
        if (::mkfifo(with("-1.shp"), 0644) != 0 || ::link(victim.c_str(), with("-1.dbf")) != 0 ||
            ::symlink(victim.c_str(), with("-1.shx")) != 0 ||
            ::link(victim.c_str(), with("-2")) != 0) {
            ::_exit(125);
        }
        ::alarm(60); // a stalled job ends rather than the suite
    });
    ASSERT_TRUE(result.exited) << "killed by signal " << result.signal;
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(read_file(dir_ / "victim"), "not an output\n");
    EXPECT_EQ(destination_names(), finished_outputs);
    EXPECT_EQ(read_file(out() / "world.shp"), shapes);
    EXPECT_EQ(read_file(out() / "world.log"), complete_log);
}

// The destination renamed away and a symbolic link to another directory put
// in its place while the job runs (paused after loading by the test hook,
// once its log shows it has begun): every output still lands in the directory
// that the job checked and locked, and nothing at the link's target. A second
// job into the old path is not locked out, but it writes into the other
// directory, not into the first job's.
TEST_F(hostile, a_destination_swapped_during_the_job_keeps_every_output) {
    fs::create_directories(dir_ / "elsewhere");
    const fs::path go = dir_ / "go";
    process_options options;
    options.working_directory = dir_.path();
    options.environment = {{"TARVANE_TEST_PAUSE_AFTER_LOADING", go.string()}};
    options.while_running = [&](pid_t, const std::atomic<bool>& finished) {
        while (!finished && (!fs::exists(out() / "world.log") ||
                             read_file(out() / "world.log").find("Loading roads and models.") ==
                                 std::string::npos)) {
            ::usleep(1000);
        }
        fs::rename(out(), dir_ / "moved");
        fs::create_symlink(dir_ / "elsewhere", out());
        const process_result second = run();
        EXPECT_EQ(second.exit_status, 0) << second.err;
        write_file(go, "");
    };
    const process_result result = testing::run_process(TARVANE_BINARY, {"job.cfg"}, options);
    ASSERT_TRUE(result.exited) << "killed by signal " << result.signal;
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(result.err, "");

    std::vector<std::string> moved;
    for (fs::directory_iterator it(dir_ / "moved"), end; it != end; ++it) {
        moved.push_back(it->path().filename().string());
    }
    std::sort(moved.begin(), moved.end());
    EXPECT_EQ(moved, finished_outputs);
    EXPECT_NE(read_file(dir_ / "moved" / "world.log").find("Matching 2 road pieces."),
              std::string::npos);
    EXPECT_EQ(testing::read_roads(dir_ / "moved" / "world").size(), 1u);
    // The second job's outputs alone, at the link's target.
    EXPECT_EQ(destination_names(), finished_outputs);
    EXPECT_NE(read_file(out() / "world.log").find("Matching 2 road pieces."), std::string::npos);
}

// A console that goes away (standard output a pipe without reader, as under
// "| head -1" once head is done) or that is closed at start: the job goes on
// and finishes, and the run log holds every line once.
TEST_F(hostile, the_job_outlives_its_console) {
    ASSERT_EQ(run().exit_status, 0);
    const std::string complete_log = read_file(out() / "world.log");
    ASSERT_NE(complete_log.find("Matching 2 road pieces."), std::string::npos);

    const std::vector<std::pair<std::string, std::function<void()>>> consoles = {
        {"pipe without reader",
         [] {
             std::signal(SIGPIPE, SIG_DFL);
             int ends[2];
             if (::pipe(ends) != 0 || ::dup2(ends[1], STDOUT_FILENO) < 0) {
                 ::_exit(126);
             }
             ::close(ends[0]);
             ::close(ends[1]);
         }},
        {"closed", [] { ::close(STDOUT_FILENO); }},
        {"all three closed",
         [] {
             ::close(STDIN_FILENO);
             ::close(STDOUT_FILENO);
             ::close(STDERR_FILENO);
         }},
    };
    for (const auto& [name, console] : consoles) {
        SCOPED_TRACE(name);
        fs::remove(out() / "world.log");
        const process_result result = run(console);
        ASSERT_TRUE(result.exited) << "killed by signal " << result.signal;
        EXPECT_EQ(result.exit_status, 0);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(read_file(out() / "world.log"), complete_log);
        EXPECT_EQ(destination_names(), finished_outputs);
    }
}

// A model name from the world file that climbs out of the search path with
// ".." is not looked up, even though a model lies where it points: it is
// reported as not found, and places nothing.
TEST_F(hostile, a_model_path_with_dot_dot_is_not_found) {
    write_file(dir_ / "secret" / "straight.p3d",
               read_file(dir_ / "models" / "roads" / "straight.p3d"));
    std::vector<testing::world_object_record> objects = road_of_two();
    objects.push_back(
        {testing::placement(2000, 2000, 0), 3, "roads\\..\\..\\secret\\straight.p3d"});
    write_world(objects);
    const process_result result = run();
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_NE(result.out.find("The following models could not be found in the model search path:\n"
                              "  roads\\..\\..\\secret\\straight.p3d\n\n"),
              std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("Matching 2 road pieces."), std::string::npos);
}

// Text from outside the job's own code (the environment, the world file's
// model names, names on disk) never makes a line of its own on the console,
// in the run log or on standard error: its control characters are shown as
// escapes, every one by its number.
TEST_F(hostile, outside_text_never_forges_a_line) {
    write_file(dir_ / "models" / "roads" / "broken\x01.p3d", "MLOD");
    std::vector<testing::world_object_record> objects = road_of_two();
    objects.push_back({testing::placement(2000, 2000, 0), 3, "roads\\gone\nForged line.p3d"});
    objects.push_back({testing::placement(2000, 2100, 0), 4, "trees\n\\pine.p3d"});
    write_world(objects);
    process_options options;
    options.working_directory = dir_.path();
    options.environment = {{"TARVANE_THREADS", "4\nForged line"}};
    process_result result = testing::run_process(TARVANE_BINARY, {"job.cfg"}, options);
    EXPECT_EQ(result.exit_status, 0) << result.err;
    const std::string expected =
        "The following models could not be found in the model search path:\n"
        "  roads\\gone\\x0AForged line.p3d\n\n"
        "Objects from the following directories were ignored:\n"
        "  trees\\x0A\n\n";
    const std::string threads_warning = "Warning: TARVANE_THREADS=\"4\\x0AForged line\" is not a "
                                        "whole number from 1 to 256; the job uses every available "
                                        "core.\n";
    for (const std::string& text : {result.out, read_file(out() / "world.log")}) {
        EXPECT_NE(text.find(expected), std::string::npos) << text;
        EXPECT_NE(text.find(threads_warning), std::string::npos) << text;
        EXPECT_EQ(text.find("\nForged"), std::string::npos) << text;
    }

    // A model found on disk under a name with a control character, which
    // fails: the file's line on standard error names both escaped.
    objects.push_back({testing::placement(2000, 2200, 0), 5, "roads\\broken\x01.p3d"});
    write_world(objects);
    result = run();
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.err, "A field in the file exceeds the end of the file.\n"
                          "While reading \"models/roads/broken\\x01.p3d\" "
                          "(roads\\broken\\x01.p3d).\n");
}

// A model name holding a NUL byte is not looked up, as the system would cut
// the name there: "roads\..<NUL>" would open the search path entry's own
// directory and "straight.p3d<NUL>junk" the file "straight.p3d". Both are
// reported as not found, the NUL shown as an escape.
TEST_F(hostile, a_model_name_with_a_nul_byte_is_not_found) {
    std::vector<testing::world_object_record> objects = road_of_two();
    objects.push_back({testing::placement(2000, 2000, 0), 3, std::string("roads\\..\0", 9)});
    objects.push_back(
        {testing::placement(2000, 2100, 0), 4, std::string("roads\\straight.p3d\0junk", 23)});
    write_world(objects);
    const process_result result = run();
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_NE(result.out.find("The following models could not be found in the model search path:\n"
                              "  roads\\..\\x00\n"
                              "  roads\\straight.p3d\\x00junk\n\n"),
              std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("Matching 2 road pieces."), std::string::npos);
}

// A world name as long as the file-name limit allows for its outputs: the
// temporary names beside them do not grow with it.
TEST_F(hostile, a_world_name_of_250_bytes_names_its_outputs) {
    const std::string stem(250, 'w');
    fs::rename(dir_ / "world.wrp", dir_ / (stem + ".wrp"));
    write_job("source " + stem + ".wrp\n");
    const process_result result = run();
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(destination_names(),
              (std::vector<std::string>{"RoadsLib.cfg.template", stem + ".dbf", stem + ".log",
                                        stem + ".shp", stem + ".shx"}));
    EXPECT_EQ(testing::read_roads(out() / stem).size(), 1u);
}

// Objects whose transform places no finite piece (a damaged world) are
// dropped after tagging and reported; not a single NaN or infinity reaches
// the shapefile, its extent or the layers. The first object of "gravel" is
// such an object: its layer is not used. An object of a removed model is
// dropped before it is looked at.
TEST_F(hostile, objects_whose_transform_is_not_finite_are_reported_not_written) {
    const std::string straight = read_file(dir_ / "models" / "roads" / "straight.p3d");
    write_file(dir_ / "models" / "roads" / "gravel.p3d", straight);
    write_file(dir_ / "models" / "roads" / "decal.p3d", straight);
    write_job("source world.wrp\n", "layer gravel { include gravel }\nremove { include decal }\n");

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<testing::world_object_record> objects;
    std::uint32_t id = 10;
    auto broken = [&](std::size_t entry, float value, const char* model) {
        std::array<float, 12> transform = testing::placement(2000, 1000.0f + 20.0f * id, 0);
        transform[entry] = value;
        objects.push_back({transform, id++, model});
    };
    broken(0, nan, "roads\\gravel.p3d");
    for (const std::size_t entry : {0, 2, 6, 8, 9, 11}) {
        for (const float value : {nan, inf, -inf}) {
            broken(entry, value, "roads\\straight.p3d");
        }
    }
    broken(6, 1e38f, "roads\\straight.p3d"); // finite, but the placed ends are not
    broken(9, nan, "roads\\decal.p3d");
    for (const testing::world_object_record& good : road_of_two()) {
        objects.push_back(good);
    }
    write_world(objects);

    const process_result result = run();
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_NE(result.out.find("\nThe following models have objects whose transform is not finite; "
                              "those objects were ignored:\n"
                              "  roads\\gravel.p3d (1 object)\n"
                              "  roads\\straight.p3d (19 objects)\n"
                              "\n"
                              "Building a spatial index of road pieces.\n"
                              "Matching 2 road pieces.\n"),
              std::string::npos)
        << result.out;

    const std::vector<testing::road_record> roads = testing::read_roads(out() / "world");
    ASSERT_EQ(roads.size(), 1u);
    EXPECT_EQ(roads[0].layer, "asphalt");
    EXPECT_EQ(roads[0].layer_id, 1);
    for (const auto& [x, y] : roads[0].vertices) {
        EXPECT_TRUE(std::isfinite(x) && std::isfinite(y));
    }
    const shp_handle shapes(SHPOpen((out() / "world.shp").c_str(), "rb"));
    ASSERT_TRUE(shapes);
    double low[4];
    double high[4];
    SHPGetInfo(shapes.get(), nullptr, nullptr, low, high);
    for (int axis = 0; axis < 2; ++axis) {
        EXPECT_TRUE(std::isfinite(low[axis]) && std::isfinite(high[axis])) << axis;
    }
    EXPECT_DOUBLE_EQ(low[0], 201000.0);
    EXPECT_EQ(read_file(out() / "RoadsLib.cfg.template").find("gravel"), std::string::npos);
}

// A large job interrupted while it writes its outputs (a temporary file is
// seen in the destination): the temporary files go, the previous outputs
// stay byte for byte, one line on standard error and the signal's status. A
// signal that comes too late (the job finished first) is tried again.
TEST(interruption, a_signal_while_the_outputs_are_written_leaves_the_previous_outputs) {
    testing::temp_dir dir;
    const fs::path generator = fs::path(TARVANE_TOOLS_DIR) / "sample_terrain";
    for (const char* seed : {"1", "2"}) {
        ASSERT_EQ(testing::run_process(generator, {"--pieces", "100000", "--clutter", "0", "--seed",
                                                   seed, (dir / seed).string()})
                      .exit_status,
                  0);
    }
    // Both jobs write into the destination of the first terrain.
    const std::string job = read_file(dir / "1" / "example.cfg");
    const std::string world = (dir / "1" / "world").string();
    std::string second_job = job;
    second_job.replace(second_job.find(world), world.size(), (dir / "2" / "world").string());
    write_file(dir / "second.cfg", second_job);
    const fs::path out = dir / "1" / "out";
    auto outputs = [&] {
        std::map<std::string, std::string> found;
        for (fs::directory_iterator it(out), end; it != end; ++it) {
            const std::string name = it->path().filename().string();
            found[name] = name.ends_with(".log") ? "" : read_file(it->path());
        }
        return found;
    };
    auto hidden_file_in_out = [&] {
        for (fs::directory_iterator it(out), end; it != end; ++it) {
            if (it->path().filename().string().starts_with(".")) {
                return true;
            }
        }
        return false;
    };

    // Sends `signal` once the job has begun to write its outputs (and tells
    // in `sent` whether it went).
    const auto signal_while_writing = [&](int signal, std::atomic<bool>* sent) {
        return [&hidden_file_in_out, signal, sent](pid_t pid, const std::atomic<bool>& finished) {
            while (!finished) {
                if (hidden_file_in_out()) {
                    const bool went = ::kill(pid, signal) == 0;
                    if (sent != nullptr) {
                        *sent = went;
                    }
                    return;
                }
                ::usleep(100);
            }
        };
    };

    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        bool interrupted = false;
        for (int attempt = 0; attempt < 5 && !interrupted; ++attempt) {
            ASSERT_EQ(testing::run_process(TARVANE_BINARY, {(dir / "1" / "example.cfg").string()})
                          .exit_status,
                      0);
            const std::map<std::string, std::string> previous = outputs();
            process_options options;
            options.while_running = signal_while_writing(signal, nullptr);
            const process_result result =
                testing::run_process(TARVANE_BINARY, {(dir / "second.cfg").string()}, options);
            ASSERT_TRUE(result.exited) << "killed by signal " << result.signal;
            EXPECT_FALSE(hidden_file_in_out());
            if (result.exit_status == 0) {
                continue; // the job finished before the signal came
            }
            interrupted = true;
            EXPECT_EQ(result.exit_status, 128 + signal);
            EXPECT_EQ(result.err, "Interrupted: the previous outputs are unchanged.\n");
            EXPECT_TRUE(outputs() == previous);
        }
        EXPECT_TRUE(interrupted);
    }

    // A signal that the job was started with ignored (SIGHUP under nohup)
    // stays ignored: the job finishes and its outputs replace the previous
    // ones. (Tried again when the job finished before the signal came.)
    bool signalled = false;
    for (int attempt = 0; attempt < 5 && !signalled; ++attempt) {
        ASSERT_EQ(testing::run_process(TARVANE_BINARY, {(dir / "1" / "example.cfg").string()})
                      .exit_status,
                  0);
        const std::map<std::string, std::string> previous = outputs();
        process_options options;
        options.in_child = [] { std::signal(SIGHUP, SIG_IGN); };
        std::atomic<bool> sent{false};
        options.while_running = signal_while_writing(SIGHUP, &sent);
        const process_result result =
            testing::run_process(TARVANE_BINARY, {(dir / "second.cfg").string()}, options);
        signalled = sent;
        ASSERT_TRUE(result.exited) << "killed by signal " << result.signal;
        EXPECT_EQ(result.exit_status, 0) << result.err;
        EXPECT_EQ(result.err, "");
        EXPECT_FALSE(hidden_file_in_out());
        EXPECT_FALSE(outputs() == previous);
    }
    EXPECT_TRUE(signalled);
}

} // namespace
} // namespace tarvane
