// A line whose simplification keeps every point traces on a worker thread as
// on the job thread: one road of 60,000 straight pieces in a zigzag whose
// amplitude grows by 1 cm per piece, so that each point lies farthest from
// the chord of the part before it and the line is split one point at a time,
// 60,000 times over. Ten lone pieces follow it, so that tracing runs in more
// than one batch and, given several threads, on worker threads.

#include "support/p3d_writer.hpp"
#include "support/process.hpp"
#include "support/road_shapefile_reader.hpp"
#include "support/temp_dir.hpp"
#include "support/world_writer.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tarvane {
namespace {

namespace fs = std::filesystem;
using testing::process_options;
using testing::process_result;
using testing::world_object_record;

constexpr int zigzag_pieces = 60000;
constexpr double zigzag_step = 10.0;           // east, per piece
constexpr double base_amplitude = 20.0;        // twice the default simplification threshold
constexpr double amplitude_growth = 0.01;      // per piece
constexpr double false_easting = 200000.0;     // of the shapefile's frame
constexpr float straight_model_length = 10.0f; // from its start to its end

// The zigzag's i-th corner: alternately north and south of the axis.
struct corner {
    double x;
    double y;
};

corner zigzag_corner(int i) {
    const double amplitude = base_amplitude + amplitude_growth * i;
    return {1000.0 + zigzag_step * i, 5000.0 + (i % 2 == 0 ? amplitude : -amplitude)};
}

// The straight model turned and scaled so that its ends lie on `from` and
// `to`: ends there link to the neighbouring pieces' ends.
std::array<float, 12> piece_between(corner from, corner to) {
    const double dx = to.x - from.x;
    const double dy = to.y - from.y;
    const double heading = std::atan2(dx, dy) * 180.0 / 3.14159265358979323846;
    const double length = std::hypot(dx, dy);
    return testing::placement(static_cast<float>((from.x + to.x) / 2),
                              static_cast<float>((from.y + to.y) / 2), static_cast<float>(heading),
                              static_cast<float>(length) / straight_model_length);
}

std::vector<world_object_record> zigzag_road_and_lone_pieces() {
    std::vector<world_object_record> objects;
    std::uint32_t id = 0;
    for (int i = 0; i < zigzag_pieces; ++i) {
        objects.push_back(
            {piece_between(zigzag_corner(i), zigzag_corner(i + 1)), ++id, "roads\\straight.p3d"});
    }
    for (int i = 0; i < 10; ++i) {
        objects.push_back(
            {testing::placement(1000.0f + 100.0f * i, 1000.0f, 0.0f), ++id, "roads\\straight.p3d"});
    }
    return objects;
}

// How many of the zigzag's corners are vertices of the road shapefile at
// `base` (which cuts long lines at midpoints between corners).
int kept_corners(const fs::path& base) {
    std::vector<bool> found(zigzag_pieces + 1, false);
    for (const testing::road_record& road : testing::read_roads(base)) {
        for (const auto& [easting, northing] : road.vertices) {
            const double steps = (easting - false_easting - 1000.0) / zigzag_step;
            const double i = std::round(steps);
            if (northing > 2000.0 && std::fabs(steps - i) < 0.01 && i >= 0 && i <= zigzag_pieces) {
                found[static_cast<std::size_t>(i)] = true;
            }
        }
    }
    return static_cast<int>(std::count(found.begin(), found.end(), true));
}

// Every file the job left in its destination, by name, and its console.
struct job_outputs {
    std::map<std::string, std::string> files;
    std::string console;
};

job_outputs run_job(const fs::path& terrain, const std::string& threads) {
    const fs::path destination = terrain / "out";
    fs::remove_all(destination);
    fs::create_directories(destination);
    process_options options;
    options.working_directory = terrain;
    options.environment = {{"TARVANE_THREADS", threads}};
    const process_result job = testing::run_process(TARVANE_BINARY, {"job.cfg"}, options);
    EXPECT_TRUE(job.exited && job.exit_status == 0)
        << "threads " << threads << ": signal " << job.signal << "\n"
        << job.err;
    job_outputs outputs{{}, job.out};
    for (const fs::directory_entry& entry : fs::directory_iterator(destination)) {
        const std::string name = entry.path().filename().string();
        EXPECT_NE(name.rfind(".tarvane-", 0), 0u) << name << " left with threads " << threads;
        outputs.files[name] = testing::read_file(entry.path());
    }
    return outputs;
}

std::vector<std::string> names_of(const std::map<std::string, std::string>& files) {
    std::vector<std::string> names;
    for (const auto& [name, bytes] : files) {
        names.push_back(name);
    }
    return names;
}

TEST(deep_line, simplifies_alike_on_the_job_thread_and_on_worker_threads) {
    const testing::temp_dir terrain;
    testing::write_file(terrain / "job.cfg", "source world.wrp\n"
                                             "destination out\n"
                                             "search_path models\n"
                                             "prefixes { include \"roads\\\\\" }\n"
                                             "layer asphalt { include straight }\n");
    testing::write_file(
        terrain.path() / "models" / "roads" / "straight.p3d",
        testing::p3d_file_bytes(testing::road_model_p3d(
            {{"LB", {-4, 0, -5}}, {"PB", {4, 0, -5}}, {"LE", {-4, 0, 5}}, {"PE", {4, 0, 5}}})));
    testing::world_description world;
    world.objects = zigzag_road_and_lone_pieces();
    testing::write_file(terrain / "world.wrp", testing::world_file_bytes(world));

    const job_outputs alone = run_job(terrain.path(), "1");
    EXPECT_EQ(kept_corners(terrain / "out" / "world"), zigzag_pieces + 1);
    const job_outputs workers = run_job(terrain.path(), "4");
    EXPECT_EQ(workers.console, alone.console);
    EXPECT_EQ(names_of(workers.files), names_of(alone.files));
    for (const auto& [name, bytes] : alone.files) {
        EXPECT_TRUE(workers.files.count(name) == 1 && workers.files.at(name) == bytes) << name;
    }
}

} // namespace
} // namespace tarvane
