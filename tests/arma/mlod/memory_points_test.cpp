/*
 * Checks which selections become named points: those that select exactly one point in the lod
 * whose resolution is exactly 1e15. The first two tests write small models and read them back, so
 * the expected names and coordinates are known in advance. The last one runs the same function
 * over real road models and a pond, where it checks the names present, the size of one straight
 * piece and the resolutions of one crossing. It is skipped when the road models are not there.
 */
#include "arma/mlod/bounding_box.hpp"
#include "arma/mlod/memory_points.hpp"
#include "mlod_test_support.hpp"
#include "support/realdata.hpp"

#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>

namespace {

using namespace tarvane::testing;
using namespace mlod_test;

TEST(mlod_memory_points, only_single_point_selections_of_the_memory_lod_count) {
    // LB and PB take points 0 and 1, so the twenty points added below are 2 to 21, and point 5 is
    // the one with x = 3.
    p3d_lod memory = memory_lod({{"LB", {-6, 0.5f, -12.5f}}, {"PB", {6, 0.25f, -12.5f}}});
    std::vector<std::uint32_t> twenty;
    for (std::uint32_t i = 0; i < 20; ++i) {
        memory.points.push_back({float(i), 0, 0, 0});
        twenty.push_back(static_cast<std::uint32_t>(memory.points.size() - 1));
    }
    // Twenty points or none at all give no single position, so neither name may appear in the
    // result.
    memory.tags.emplace_back(point_selection("many", twenty));
    memory.tags.emplace_back(point_selection("none", {}));
    p3d_selection_tag weighted = point_selection("weight 200", {5});
    weighted.point_weights[5] = 200; // any non-zero weight selects
    memory.tags.emplace_back(weighted);
    // The face gives "face only" something to select: its face weight is set but no point weight
    // is, so it names no point.
    memory.faces.push_back({});
    memory.faces[0].slots[1].point = 1;
    memory.faces[0].slots[2].point = 2;
    p3d_selection_tag face_only = point_selection("face only", {});
    face_only.face_weights = {1};
    memory.tags.emplace_back(face_only);

    p3d_model description;
    // The lod at resolution 0 comes first and has no selections, so taking simply the first lod
    // would find nothing.
    description.lods = {points_lod(0, {{1, 1, 1}}), memory};
    const auto points = arma::mlod::memory_points(read_model(description));
    // Six selections went in; LB, PB and "weight 200" are left.
    ASSERT_EQ(points.size(), 3u);
    EXPECT_EQ(points.at("LB").x, -6.0f);
    EXPECT_EQ(points.at("LB").y, 0.5f);
    EXPECT_EQ(points.at("LB").z, -12.5f);
    EXPECT_EQ(points.at("PB").x, 6.0f);
    EXPECT_EQ(points.at("weight 200").x, 3.0f); // point 5: the third of the twenty
}

TEST(mlod_memory_points, need_the_exact_memory_resolution) {
    const std::map<std::string, p3d_xyz> named = {{"LB", {1, 2, 3}}};
    p3d_lod near_memory = memory_lod(named);
    // The next float above 1e15, so even the smallest possible difference makes it another lod.
    near_memory.resolution = std::nextafter(1e15f, 2e15f);
    p3d_lod geometry = memory_lod(named);
    geometry.resolution = 1e13f;
    EXPECT_TRUE(arma::mlod::memory_points(read_model(one_lod(near_memory))).empty());
    EXPECT_TRUE(arma::mlod::memory_points(read_model(one_lod(geometry))).empty());
    // The same lod with its resolution untouched gives the point, so the two empty results come
    // from the resolution alone.
    EXPECT_EQ(arma::mlod::memory_points(read_model(one_lod(memory_lod(named)))).size(), 1u);
}

// Real road models: every one reads and names its ends; the pond is no road.
TEST(mlod_memory_points, real_models) {
    const std::filesystem::path root(TARVANE_REALDATA);
    const auto roads = root / "BohemiaInteractive-DayZ-Misc/Road Parts/Chernarus";
    TARVANE_REALDATA_OR_SKIP(roads);
    const auto read_file_model = [](const std::filesystem::path& path) {
        arma::binary_reader reader(arma::io::open_file_reader_source(path));
        arma::mlod::model read;
        read.read(reader);
        return read;
    };
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(roads)) {
        if (entry.path().extension() != ".p3d") {
            continue;
        }
        SCOPED_TRACE(entry.path().filename().string());
        ++files;
        const auto read = read_file_model(entry.path());
        EXPECT_TRUE(read.lods.count(1e15f));
        const auto points = arma::mlod::memory_points(read);
        for (const char* name : {"LB", "PB", "LE", "PE"}) {
            EXPECT_TRUE(points.count(name)) << name;
        }
        const std::string stem = entry.path().stem().string();
        // rfind from position 0 can match only at the start, which makes it a test for a prefix.
        // For example, kr_t_asf3_asf2 must have LD and LH but neither PD nor PH, which take a name
        // beginning with kr_x.
        const bool crossing = stem.rfind("kr_", 0) == 0;
        EXPECT_EQ(points.count("LD") == 1, crossing);
        EXPECT_EQ(points.count("LH") == 1, crossing);
        EXPECT_EQ(points.count("PD") == 1, stem.rfind("kr_x", 0) == 0);
        EXPECT_EQ(points.count("PH") == 1, stem.rfind("kr_x", 0) == 0);
        if (stem == "asf1_25") {
            // A straight 25 m piece, 12 m wide.
            const auto& lb = points.at("LB");
            const auto& pb = points.at("PB");
            EXPECT_NEAR(std::hypot(lb.x - pb.x, lb.z - pb.z), 12.0, 1e-3);
            const auto& le = points.at("LE");
            // The length is measured from the middle between LB and PB to the middle between LE
            // and PE, in x and z only, so a difference in height doesn't count.
            EXPECT_NEAR(std::hypot((lb.x + pb.x) / 2 - (le.x + points.at("PE").x) / 2,
                                   (lb.z + pb.z) / 2 - (le.z + points.at("PE").z) / 2),
                        25.0, 1e-3);
        }
        if (stem == "kr_t_asf3_asf2") {
            std::vector<float> keys;
            for (const auto& [resolution, lod] : read.lods) {
                keys.push_back(resolution);
            }
            EXPECT_EQ(keys, (std::vector<float>{0, 20001, 1e13f, 1e15f, 3e15f}));
        }
    }
    EXPECT_EQ(files, 109); // every Chernarus road part

    const auto pond = read_file_model(
        root / "jetelain-ArmaRealMap/PDrive/z/arm/addons/belfort/data/water/arm_pond_20.p3d");
    EXPECT_EQ(pond.lods.size(), 5u);
    // The pond does have a Memory lod with points in it, so the empty result below comes from its
    // selections and not from a missing lod.
    EXPECT_EQ(pond.lods.at(1e15f)->points.size(), 4u);
    EXPECT_TRUE(arma::mlod::memory_points(pond).empty());
    const auto bounds = arma::mlod::bounding_box(pond);
    EXPECT_LT(bounds.min.x, bounds.max.x);
}

} // namespace
