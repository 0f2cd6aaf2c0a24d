// The road outputs through the tool: a job with a curved and a straight road
// model, traced with the job's thresholds, written as shapes and records whose
// layer numbers pair with the template's classes.

#include "road_fixture.hpp"
#include "support/p3d_writer.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"
#include "support/world_writer.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tarvane {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::road_record;

constexpr float radius = 20.0f;
constexpr float turn = 0.5f; // radians, counter-clockwise

class road_output_job : public ::testing::Test {
protected:
    testing::temp_dir dir;

    road_output_job() {
        // A straight piece 10 long, pointing north; an arc piece of radius 20
        // about the model origin, turning by `turn` from the x axis.
        testing::write_file(
            dir / "models" / "roads" / "straight.p3d",
            testing::p3d_file_bytes(testing::road_model_p3d(
                {{"LB", {-4, 0, -5}}, {"PB", {4, 0, -5}}, {"LE", {-4, 0, 5}}, {"PE", {4, 0, 5}}})));
        const float c = std::cos(turn);
        const float s = std::sin(turn);
        testing::write_file(dir / "models" / "roads" / "curve.p3d",
                            testing::p3d_file_bytes(testing::road_model_p3d(
                                {{"LB", {radius - 4, 0, 0}},
                                 {"PB", {radius + 4, 0, 0}},
                                 {"LE", {(radius - 4) * c, 0, (radius - 4) * s}},
                                 {"PE", {(radius + 4) * c, 0, (radius + 4) * s}}})));
        testing::world_description world;
        world.objects.push_back({testing::placement(1000, 2000, 0), 1, "roads\\curve.p3d"});
        world.objects.push_back({testing::placement(3000, 3000, 0), 2, "roads\\straight.p3d"});
        world.objects.push_back({testing::placement(3000, 3010, 0), 3, "roads\\straight.p3d"});
        testing::write_file(dir / "world.wrp", testing::world_file_bytes(world));
        std::filesystem::create_directories(dir / "out");
    }

    testing::process_result run(const std::string& thresholds) {
        testing::write_file(dir / "job.cfg", "source world.wrp\n"
                                             "destination out\n"
                                             "search_path models\n"
                                             "prefixes { include \"roads\\\\\" }\n"
                                             "layer asphalt { include straight }\n"
                                             "layer Curve { include curve }\n" +
                                                 thresholds);
        testing::process_options options;
        options.working_directory = dir.path();
        return testing::run_process(TARVANE_BINARY, {"job.cfg"}, options);
    }

    // Where the arc piece's centre and start land in the world: the model's
    // points are taken relative to the centre of its bounding box.
    static std::pair<double, double> box_centre() {
        const double c = std::cos(turn), s = std::sin(turn);
        return {((radius - 4) * c + (radius + 4)) * 0.5, ((radius + 4) * s) * 0.5};
    }
};

TEST_F(road_output_job, traces_arcs_by_the_division_angle_and_pairs_layers_with_classes) {
    const testing::process_result result = run("simplification_threshold -1\n"
                                               "coincident_point_threshold 0.1\n"
                                               "curvature_division_angle 1\n");
    ASSERT_TRUE(result.exited);
    ASSERT_EQ(result.exit_status, 0) << result.err;

    const std::vector<road_record> records = testing::read_roads(dir / "out" / "world");
    ASSERT_EQ(records.size(), 2u);

    // The arc: ceil(0.5 rad / 1 degree) = 29 steps, 30 points, on the circle
    // about the placed centre, from the start of the road way round by 0.5.
    const road_record& curve = records[0];
    EXPECT_EQ(curve.layer, "Curve");
    EXPECT_EQ(curve.layer_id, 1);
    ASSERT_EQ(curve.vertices.size(), 30u);
    const auto [bx, bz] = box_centre();
    const double cx = 200000.0 + 1000.0 - bx;
    const double cy = 2000.0 - bz;
    EXPECT_NEAR(curve.vertices.front().first, cx + radius, 1e-3);
    EXPECT_NEAR(curve.vertices.front().second, cy, 1e-3);
    for (const auto& [x, y] : curve.vertices) {
        EXPECT_NEAR(std::hypot(x - cx, y - cy), radius, 1e-3);
    }
    EXPECT_NEAR(std::atan2(curve.vertices.back().second - cy, curve.vertices.back().first - cx),
                turn, 1e-4);

    // The two straight pieces meet in one point, which the filter keeps once.
    const road_record& straight = records[1];
    EXPECT_EQ(straight.layer, "asphalt");
    EXPECT_EQ(straight.layer_id, 2);
    EXPECT_THAT(straight.vertices,
                ElementsAre(std::pair{203000.0, 2995.0}, std::pair{203000.0, 3005.0},
                            std::pair{203000.0, 3015.0}));

    const std::string library = testing::read_file(dir / "out" / "RoadsLib.cfg.template");
    EXPECT_THAT(library, HasSubstr("    // Curve\n    class Road0001\n"));
    EXPECT_THAT(library, HasSubstr("    // asphalt\n    class Road0002\n"));
}

TEST_F(road_output_job, default_thresholds_keep_the_ends_of_a_gentle_arc) {
    const testing::process_result result = run("");
    ASSERT_TRUE(result.exited);
    ASSERT_EQ(result.exit_status, 0) << result.err;
    const std::vector<road_record> records = testing::read_roads(dir / "out" / "world");
    ASSERT_EQ(records.size(), 2u);
    // The arc bulges 0.6 from its chord, well within the simplification
    // threshold of 10; the straight road is one line from end to end.
    EXPECT_EQ(records[0].vertices.size(), 2u);
    EXPECT_THAT(records[1].vertices,
                ElementsAre(std::pair{203000.0, 2995.0}, std::pair{203000.0, 3015.0}));
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir / "out")) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_THAT(names, ElementsAre("RoadsLib.cfg.template", "world.dbf", "world.log", "world.shp",
                                   "world.shx"));
}

} // namespace
} // namespace tarvane
