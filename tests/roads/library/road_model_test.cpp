/*
 * Checks how the named points of a model become road elements: a main piece, straight or arc, and
 * up to two side branches. The first tests build point pairs by hand and call make_main_element
 * and make_branch_element directly. The next group writes generated model files and reads them
 * back through read_road_model, which also centres the points and fills the element list. The last
 * group reads real road parts, skipped where the data is not present, and compares the turn with
 * the C runtime's arccosine.
 */
#include "arma/exceptions.hpp"
#include "roads/geometry/portable_math.hpp"
#include "roads/library/road_model.hpp"
#include "support/p3d_writer.hpp"
#include "support/realdata.hpp"
#include "support/temp_dir.hpp"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

namespace tarvane {
namespace {

using testing::p3d_lod;
using testing::p3d_model;
using testing::p3d_xyz;

constexpr float pi = std::numbers::pi_v<float>;

// Marks the pair as present, which an aggregate built from the two points alone would not do.
point_pair pair_of(model_point first, model_point second) {
    return {true, first, second};
}

// Sets the two end pairs and leaves the side pairs and the element list untouched; branch tests
// assign ld_lh and ph_pd afterwards.
road_model model_of(point_pair lb_pb, point_pair le_pe) {
    road_model model;
    model.name = "ca\\roads\\piece.p3d";
    model.lb_pb = lb_pb;
    model.le_pe = le_pe;
    return model;
}

// The start pair LB = (-w/2, 0), PB = (w/2, 0) turned by `angle` around
// (centre_x, 0): a circular arc piece of that turn, both pairs named alike.
road_model arc_model(double width, double centre_x, double angle) {
    // Rotates a point of the x axis, at signed distance x - centre_x from the centre. With centre
    // -10 and a turn of 60 degrees, x = -6 goes to (-8, 3.46) and x = 6 to (-2, 13.86), whose
    // middle is (-5, 8.66). The work is done in double and rounded to float once at the end.
    const auto turn = [&](double x) {
        return model_point{static_cast<float>(centre_x + (x - centre_x) * std::cos(angle)),
                           static_cast<float>((x - centre_x) * std::sin(angle))};
    };
    const float half = static_cast<float>(width / 2);
    return model_of(pair_of({-half, 0.0f}, {half, 0.0f}), pair_of(turn(-half), turn(half)));
}

// With the default tolerance of 0 the coordinates must be equal, and a NaN fails as well.
void expect_point(model_point actual, float x, float z, float tolerance = 0.0f) {
    EXPECT_NEAR(actual.x, x, tolerance);
    EXPECT_NEAR(actual.z, z, tolerance);
}

// Covers each numeric field of an element, because a division 0 / 0 in the circle computation
// could leave a NaN in the centre or the angle while the ends still look right.
void expect_finite(const road_element& element) {
    for (float value : {element.start.x, element.start.z, element.end.x, element.end.z,
                        element.centre.x, element.centre.z, element.angle}) {
        EXPECT_TRUE(std::isfinite(value));
    }
}

TEST(make_main_element, straight_piece_runs_between_the_pair_middles) {
    road_model model =
        model_of(pair_of({-6.0f, -12.5f}, {6.0f, -12.5f}), pair_of({-6.0f, 12.5f}, {6.0f, 12.5f}));
    const road_element element = make_main_element(model);
    EXPECT_EQ(element.name, model.name);
    EXPECT_EQ(element.kind, road_element_kind::main);
    expect_point(element.start, 0.0f, -12.5f);
    expect_point(element.end, 0.0f, 12.5f);
    EXPECT_FALSE(element.curved);
    EXPECT_EQ(element.angle, 0.0f);
    // A straight piece has no circle, so its centre is set to its start point.
    expect_point(element.centre, 0.0f, -12.5f);
}

TEST(make_main_element, arc_turns_around_the_centre_with_the_sign_of_the_cross_product) {
    const double sixty = std::numbers::pi / 3;
    // The edge directions, LB minus PB and LE minus PE, are (-1, 0) and (-0.5, -0.866). Their dot
    // product 0.5 gives 60 degrees, and their cross product 0.866 is positive, so the angle is
    // too.
    const road_element left = make_main_element(arc_model(12.0, -10.0, sixty));
    EXPECT_TRUE(left.curved);
    EXPECT_NEAR(left.angle, pi / 3, 1e-5f);
    expect_point(left.start, 0.0f, 0.0f);
    expect_point(left.end, -5.0f, 8.660254f, 1e-5f);
    expect_point(left.centre, -10.0f, 0.0f, 1e-4f);

    // The same piece mirrored in x turns the other way round the mirrored centre.
    road_model mirrored = arc_model(12.0, -10.0, sixty);
    // Only x changes sign and the names stay with their points, so LB is now at x = 6. The cross
    // product becomes -0.866 and the angle negative.
    for (point_pair* pair : {&mirrored.lb_pb, &mirrored.le_pe}) {
        pair->first.x = -pair->first.x;
        pair->second.x = -pair->second.x;
    }
    const road_element right = make_main_element(mirrored);
    EXPECT_TRUE(right.curved);
    EXPECT_NEAR(right.angle, -pi / 3, 1e-5f);
    expect_point(right.end, 5.0f, 8.660254f, 1e-5f);
    expect_point(right.centre, 10.0f, 0.0f, 1e-4f);
}

// Both pieces turn by a nominal degree. In 32-bit arithmetic the first turns
// by 0.0174524337 (at most one degree: straight) and the second by
// 0.0174558498 (above: an arc); evaluated in double precision from the same
// points the outcomes are the other way round.
TEST(make_main_element, one_degree_threshold_is_decided_in_float_arithmetic) {
    // Nine significant digits determine a float uniquely, so these literals give the same bits on
    // every platform with IEEE floats. Shortening them could move a piece over the threshold.
    const road_element straight = make_main_element(
        model_of(pair_of({-2.0f, 0.0f}, {2.0f, 0.0f}),
                 pair_of({-1.98431265f, -1.79759789f}, {2.01507807f, -1.72778821f})));
    EXPECT_FALSE(straight.curved);
    EXPECT_EQ(straight.angle, 0.0f);
    expect_point(straight.centre, straight.start.x, straight.start.z);

    const road_element arc = make_main_element(
        model_of(pair_of({-4.5f, 0.0f}, {4.5f, 0.0f}),
                 pair_of({-4.48347473f, -1.89358604f}, {4.51515436f, -1.73651445f})));
    EXPECT_TRUE(arc.curved);
    // Compared exactly: the last bits are the point of this test, and a tolerance would hide a
    // change in the precision of the arithmetic.
    EXPECT_EQ(arc.angle, 0.0174558498f);
}

// Half a degree around a centre 1000 away gives a chord of about 8.7. The small turn is not kept:
// the angle is reported as exactly 0 and the centre falls back to the start.
TEST(make_main_element, a_turn_of_less_than_a_degree_is_straight) {
    const road_element element = make_main_element(arc_model(12.0, 1000.0, 0.5 * pi / 180));
    EXPECT_FALSE(element.curved);
    EXPECT_EQ(element.angle, 0.0f);
    expect_point(element.centre, 0.0f, 0.0f);
}

struct degenerate_case {
    // Becomes the last part of the test's name, so it may hold letters, digits and underscores
    // only, and must be unique in the list.
    const char* label;
    point_pair lb_pb;
    point_pair le_pe;
};

// Cases without a usable circle: the element is straight, centred at S, and
// carries only finite values.
class degenerate_main_element : public ::testing::TestWithParam<degenerate_case> {};

TEST_P(degenerate_main_element, is_straight_and_finite) {
    const degenerate_case& c = GetParam();
    const road_model model = model_of(c.lb_pb, c.le_pe);
    const road_element element = make_main_element(model);
    EXPECT_FALSE(element.curved);
    EXPECT_EQ(element.angle, 0.0f);
    // The expected middles use the same kind of float expression on the same inputs, which allows
    // the zero tolerance of expect_point.
    expect_point(element.start, (c.lb_pb.first.x + c.lb_pb.second.x) * 0.5f,
                 (c.lb_pb.first.z + c.lb_pb.second.z) * 0.5f);
    expect_point(element.end, (c.le_pe.first.x + c.le_pe.second.x) * 0.5f,
                 (c.le_pe.first.z + c.le_pe.second.z) * 0.5f);
    expect_point(element.centre, element.start.x, element.start.z);
    expect_finite(element);
}

// The first two cases have opposite edge directions: the dot product is -1, a turn of 180 degrees,
// far above the threshold, yet no centre can be computed. In the last two an edge has length 0 and
// so no direction. Testing the angle against the threshold is therefore not enough to choose an
// arc.
INSTANTIATE_TEST_SUITE_P(
    cases, degenerate_main_element,
    ::testing::Values(
        // LE and PE swapped on a straight piece: opposite edges, centre 0 / 0.
        degenerate_case{"opposite_order", pair_of({-6.0f, 0.0f}, {6.0f, 0.0f}),
                        pair_of({6.0f, 25.0f}, {-6.0f, 25.0f})},
        // A half turn around (-10, 0): both edges on one line, facing apart:
        // centre 0 / 0.
        degenerate_case{"half_turn", pair_of({-6.0f, 0.0f}, {6.0f, 0.0f}),
                        pair_of({-14.0f, 0.0f}, {-26.0f, 0.0f})},
        degenerate_case{"coinciding_start_pair", pair_of({3.0f, 0.0f}, {3.0f, 0.0f}),
                        pair_of({-6.0f, 25.0f}, {6.0f, 20.0f})},
        degenerate_case{"coinciding_end_pair", pair_of({-6.0f, 0.0f}, {6.0f, 5.0f}),
                        pair_of({1.0f, 25.0f}, {1.0f, 25.0f})}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(make_branch_element, runs_from_the_side_mouth_to_the_middle_of_the_chord) {
    road_model model =
        model_of(pair_of({-6.0f, -6.0f}, {6.0f, -6.0f}), pair_of({-6.0f, 8.0f}, {6.0f, 8.0f}));
    // The middles of both side pairs lie at z = 1: (4 - 2) / 2 and (-3 + 5) / 2. The chord from
    // (0, -6) to (0, 8) has its middle at (0, 1), so both branches run straight across in x.
    model.ld_lh = pair_of({-6.0f, 4.0f}, {-6.0f, -2.0f});
    model.ph_pd = pair_of({6.0f, -3.0f}, {6.0f, 5.0f});

    // No kind is passed in: it follows from which of the model's own pairs is given as the second
    // argument.
    const road_element ld_lh = make_branch_element(model, model.ld_lh);
    EXPECT_EQ(ld_lh.name, model.name);
    EXPECT_EQ(ld_lh.kind, road_element_kind::branch_ld_lh);
    expect_point(ld_lh.start, -6.0f, 1.0f);
    expect_point(ld_lh.end, 0.0f, 1.0f);
    EXPECT_FALSE(ld_lh.curved);
    EXPECT_EQ(ld_lh.angle, 0.0f);
    expect_point(ld_lh.centre, -6.0f, 1.0f);

    const road_element ph_pd = make_branch_element(model, model.ph_pd);
    EXPECT_EQ(ph_pd.kind, road_element_kind::branch_ph_pd);
    expect_point(ph_pd.start, 6.0f, 1.0f);
    expect_point(ph_pd.end, 0.0f, 1.0f);
    expect_point(ph_pd.centre, 6.0f, 1.0f);
}

// The chord's middle (-5, 5) is well apart from the arc's own middle, which for radius 10 and a
// quarter turn is about (-2.93, 7.07), so the two cannot be confused.
TEST(make_branch_element, ends_at_the_middle_of_the_chord_of_an_arc) {
    road_model model = arc_model(12.0, -10.0, std::numbers::pi / 2);
    model.ld_lh = pair_of({6.0f, 4.0f}, {6.0f, 2.0f});
    const road_element branch = make_branch_element(model, model.ld_lh);
    // S = (0, 0), E = (-10, 10): the chord's middle, not a point on the arc.
    expect_point(branch.end, -5.0f, 5.0f, 1e-5f);
}

// Files written with the tests' P3D writer and read back.
class read_road_model_file : public ::testing::Test {
protected:
    std::filesystem::path write(const p3d_model& model) {
        // The counter gives each model its own file, so a test can read several models without one
        // overwriting another.
        const std::filesystem::path path = dir_ / ("model" + std::to_string(count_++) + ".p3d");
        testing::write_file(path, testing::p3d_file_bytes(model));
        return path;
    }
    // The name is fixed and differs from the file's own name, which shows that the model is named
    // after the argument and not after the path.
    std::optional<road_model> read(const p3d_model& model) {
        return read_road_model(write(model), "ca\\roads\\piece.p3d");
    }

    // The four points are symmetric about 0 in x and z, so centring leaves those coordinates as
    // written. Tests that add points outside this box must expect shifted values. The map is
    // returned by value, so each test may add and erase freely.
    static std::map<std::string, p3d_xyz> straight_points() {
        return {{"LB", {-6, 0.5f, -12.5f}},
                {"PB", {6, 0.5f, -12.5f}},
                {"LE", {-6, 0.5f, 12.5f}},
                {"PE", {6, 0.5f, 12.5f}}};
    }

    testing::temp_dir dir_;
    int count_ = 0;
};

TEST_F(read_road_model_file, straight_piece) {
    const std::optional<road_model> model = read(testing::road_model_p3d(straight_points()));
    ASSERT_TRUE(model);
    EXPECT_EQ(model->name, "ca\\roads\\piece.p3d");
    EXPECT_TRUE(model->lb_pb.present);
    expect_point(model->lb_pb.first, -6.0f, -12.5f);
    expect_point(model->lb_pb.second, 6.0f, -12.5f);
    expect_point(model->le_pe.first, -6.0f, 12.5f);
    expect_point(model->le_pe.second, 6.0f, 12.5f);
    // Side pairs are optional: their absence is recorded in the flag and adds no element, while
    // the piece itself is still accepted.
    EXPECT_FALSE(model->ld_lh.present);
    EXPECT_FALSE(model->ph_pd.present);
    ASSERT_EQ(model->elements.size(), 1u);
    const road_element& main = model->elements[0];
    EXPECT_EQ(main.name, model->name);
    EXPECT_EQ(main.kind, road_element_kind::main);
    expect_point(main.start, 0.0f, -12.5f);
    expect_point(main.end, 0.0f, 12.5f);
    EXPECT_FALSE(main.curved);
}

TEST_F(read_road_model_file, centre_comes_from_all_points_of_all_lods) {
    // Memory points span x -6..6, z -12.5..12.5; a view lod widens the box to
    // x -6..20, z -30..12.5, y 0.5..7: the centre moves to (7, -8.75).
    const std::optional<road_model> model = read(testing::road_model_p3d(
        straight_points(), {testing::points_lod(0.0f, {{20.0f, 7.0f, -30.0f}})}));
    ASSERT_TRUE(model);
    // Each coordinate has the centre subtracted: x is -6 - 7 = -13, z is -12.5 + 8.75 = -3.75. The
    // distances between the points, and with them the width of 12, stay the same.
    expect_point(model->lb_pb.first, -13.0f, -3.75f);
    expect_point(model->lb_pb.second, -1.0f, -3.75f);
    expect_point(model->le_pe.first, -13.0f, 21.25f);
    expect_point(model->le_pe.second, -1.0f, 21.25f);
    expect_point(model->elements[0].start, -7.0f, -3.75f);
    expect_point(model->elements[0].end, -7.0f, 21.25f);
}

TEST_F(read_road_model_file, crossroads_elements_follow_the_pairs_present) {
    auto points = straight_points();
    // The side points stay inside the box of the four end points, so the centre remains at 0 in x
    // and z and the expected values can be read off directly.
    points["LD"] = {-6, 0, 3};
    points["LH"] = {-6, 0, -3};
    points["PH"] = {6, 0, -2};
    points["PD"] = {6, 0, 4};

    const std::optional<road_model> both = read(testing::road_model_p3d(points));
    ASSERT_TRUE(both);
    ASSERT_EQ(both->elements.size(), 3u);
    EXPECT_EQ(both->elements[0].kind, road_element_kind::main);
    EXPECT_EQ(both->elements[1].kind, road_element_kind::branch_ld_lh);
    EXPECT_EQ(both->elements[2].kind, road_element_kind::branch_ph_pd);
    // The middle of z = 3 and z = -3 is 0; for the other pair the middle of -2 and 4 is 1.
    expect_point(both->elements[1].start, -6.0f, 0.0f);
    expect_point(both->elements[2].start, 6.0f, 1.0f);
    expect_point(both->ld_lh.first, -6.0f, 3.0f);
    expect_point(both->ph_pd.second, 6.0f, 4.0f);

    // LH is still in the file, but half a pair counts as none: both points of ld_lh stay at 0 and
    // the remaining LH is not copied.
    auto ph_pd_only = points;
    ph_pd_only.erase("LD");
    const std::optional<road_model> one = read(testing::road_model_p3d(ph_pd_only));
    ASSERT_TRUE(one);
    EXPECT_FALSE(one->ld_lh.present);
    expect_point(one->ld_lh.first, 0.0f, 0.0f);
    expect_point(one->ld_lh.second, 0.0f, 0.0f);
    // An absent branch leaves no gap: ph_pd moves up from index 2 to index 1. Code that reads the
    // elements must go by their kind; only the main piece has a fixed place, at index 0.
    ASSERT_EQ(one->elements.size(), 2u);
    EXPECT_EQ(one->elements[1].kind, road_element_kind::branch_ph_pd);

    auto ld_lh_only = points;
    ld_lh_only.erase("PD");
    const std::optional<road_model> other = read(testing::road_model_p3d(ld_lh_only));
    ASSERT_TRUE(other);
    ASSERT_EQ(other->elements.size(), 2u);
    EXPECT_EQ(other->elements[1].kind, road_element_kind::branch_ld_lh);
}

TEST_F(read_road_model_file, without_start_or_end_pair_gives_nothing) {
    // Any one of the four end points missing gives an empty result, not an exception, because such
    // a file is a valid model that is not a road piece.
    for (const char* absent : {"LB", "PB", "LE", "PE"}) {
        auto points = straight_points();
        points.erase(absent);
        EXPECT_FALSE(read(testing::road_model_p3d(points))) << absent;
    }
    // Names are compared exactly, case included.
    auto lower = straight_points();
    lower.erase("PE");
    lower["pe"] = {6, 0.5f, 12.5f};
    EXPECT_FALSE(read(testing::road_model_p3d(lower)));
}

TEST_F(read_road_model_file, memory_points_only_count_in_the_memory_lod) {
    // The lod carries all four named points, but its changed resolution means it is no longer the
    // memory lod, so the names must be ignored.
    p3d_lod view = testing::memory_lod(straight_points());
    view.resolution = 1.0f;
    p3d_model model;
    model.lods.push_back(view);
    EXPECT_FALSE(read(model));

    // A model without any lod has no points to take a centre from; this must also end in an empty
    // result.
    p3d_model empty;
    EXPECT_FALSE(read(empty));
}

TEST_F(read_road_model_file, a_selection_of_two_points_is_no_memory_point) {
    auto points = straight_points();
    points.erase("LB");
    p3d_lod memory = testing::memory_lod(points);
    // Taken before the two points are added, so it is the index of the first one and first + 1
    // that of the second.
    const auto first = static_cast<std::uint32_t>(memory.points.size());
    memory.points.push_back({-6, 0.5f, -12.5f, 0});
    memory.points.push_back({-6.5f, 0.5f, -12.5f, 0});
    // LB exists as a name but selects two points, which gives no single position. It is treated as
    // absent, and without LB there is no road model.
    memory.tags.emplace_back(testing::point_selection("LB", {first, first + 1}));
    p3d_model model;
    model.lods.push_back(memory);
    EXPECT_FALSE(read(model));
}

TEST_F(read_road_model_file, not_finite_road_points_are_refused) {
    auto points = straight_points();
    // LB is required, so the file cannot count as a road piece with a bad coordinate; it is
    // refused with an exception and not passed off as having no road points.
    points["LB"][0] = std::numeric_limits<float>::infinity();
    EXPECT_THROW(read(testing::road_model_p3d(points)), arma::format_exception);

    auto side = straight_points();
    // The side pair is optional, but once both of its points exist they must be finite too. The
    // pair is not dropped quietly.
    side["LD"] = {std::numeric_limits<float>::quiet_NaN(), 0, 0};
    side["LH"] = {-6, 0, 0};
    EXPECT_THROW(read(testing::road_model_p3d(side)), arma::format_exception);
}

TEST_F(read_road_model_file, reader_errors_propagate) {
    testing::write_file(dir_ / "bad.p3d", "This is not a model file.");
    EXPECT_THROW(read_road_model(dir_ / "bad.p3d", "bad"), arma::format_exception);
    // An absent file is reported with the same exception type as a malformed one, so callers need
    // to handle one type, and an empty result keeps its single meaning.
    EXPECT_THROW(read_road_model(dir_ / "absent.p3d", "absent"), arma::format_exception);
}

// Real road parts, where present.
struct real_part {
    const char* file;
    bool curved;
    // Signed like road_element::angle, and 0 for pieces that count as straight even when their
    // edges are slightly turned.
    float angle_degrees;
    float length; // between the start and the end midpoints
    float width;  // |LB - PB|
    // 1 for a plain piece, 2 with the ld_lh branch, 3 with both branches.
    std::size_t elements;
};

class real_road_part : public ::testing::TestWithParam<real_part> {};

TEST_P(real_road_part, geometry) {
    const real_part& part = GetParam();
    const std::filesystem::path folder = std::filesystem::path(TARVANE_REALDATA) /
                                         "BohemiaInteractive-DayZ-Misc" / "Road Parts" /
                                         "Chernarus";
    TARVANE_REALDATA_OR_SKIP(folder);
    const std::optional<road_model> model = read_road_model(folder / part.file, part.file);
    ASSERT_TRUE(model);
    ASSERT_EQ(model->elements.size(), part.elements);
    const road_element& main = model->elements[0];
    EXPECT_EQ(main.curved, part.curved);
    // The angle is held in radians and converted here for the table, whose tolerance is a
    // hundredth of a degree.
    EXPECT_NEAR(main.angle * 180.0f / pi, part.angle_degrees, 0.01f);
    // This is the straight distance between the ends, not the way along the arc. For a turn of 10
    // degrees at radius 100 it is 2 * 100 * sin(5 degrees) = 17.43, against 17.45 along the arc.
    EXPECT_NEAR(std::hypot(main.end.x - main.start.x, main.end.z - main.start.z), part.length,
                0.01f);
    EXPECT_NEAR(std::hypot(model->lb_pb.first.x - model->lb_pb.second.x,
                           model->lb_pb.first.z - model->lb_pb.second.z),
                part.width, 0.01f);
    // Holds for the parts in this table, where a single branch is the ld_lh one. A part with ph_pd
    // alone would have two elements and fail here.
    EXPECT_TRUE(model->ld_lh.present == (part.elements >= 2));
    EXPECT_TRUE(model->ph_pd.present == (part.elements == 3));
    for (const road_element& element : model->elements) {
        expect_finite(element);
    }
}

// asf1_1 1000 and asf2_1 1000 have the same length, but one is expected straight and the other an
// arc, since their turns fall on different sides of one degree.
INSTANTIATE_TEST_SUITE_P(
    chernarus, real_road_part,
    ::testing::Values(real_part{"asf1_25.p3d", false, 0.0f, 25.0f, 12.0f, 1},
                      real_part{"asf1_6konec.p3d", false, 0.0f, 6.25f, 12.0f, 1},
                      real_part{"asf1_10 100.p3d", true, -10.0f, 17.43f, 12.0f, 1},
                      real_part{"asf1_60 10.p3d", true, -60.0f, 10.0f, 12.0f, 1},
                      real_part{"asf1_0 2000.p3d", false, 0.0f, 17.45f, 12.0f, 1},
                      real_part{"asf1_1 1000.p3d", false, 0.0f, 17.45f, 12.0f, 1},
                      real_part{"asf2_1 1000.p3d", true, -1.0f, 17.45f, 9.0f, 1},
                      real_part{"kr_t_asf1_asf2.p3d", false, 0.0f, 12.5f, 12.0f, 2},
                      real_part{"kr_t_asf3_asf2.p3d", false, 0.0f, 12.5f, 7.0f, 2},
                      real_part{"kr_x_asf1_asf3.p3d", false, 0.0f, 12.5f, 12.0f, 3},
                      real_part{"mud_25.p3d", false, 0.0f, 25.0f, 5.0f, 1}),
    [](const auto& info) {
        std::string name = info.param.file;
        for (char& c : name) {
            // GoogleTest accepts letters, digits and underscores in a parameter name, so "asf1_10
            // 100.p3d" becomes "asf1_10_100_p3d". The cast matters because isalnum is undefined
            // for negative values other than EOF.
            if (!std::isalnum(static_cast<unsigned char>(c))) {
                c = '_';
            }
        }
        return name;
    });

// The two parts either side of the threshold, to the float.
TEST(real_road_part_threshold, one_degree_parts_fall_either_side) {
    const std::filesystem::path folder = std::filesystem::path(TARVANE_REALDATA) /
                                         "BohemiaInteractive-DayZ-Misc" / "Road Parts" /
                                         "Chernarus";
    TARVANE_REALDATA_OR_SKIP(folder);
    const std::optional<road_model> below = read_road_model(folder / "asf1_1 1000.p3d", "a");
    ASSERT_TRUE(below);
    EXPECT_FALSE(below->elements[0].curved);
    const std::optional<road_model> above = read_road_model(folder / "asf2_1 1000.p3d", "b");
    ASSERT_TRUE(above);
    EXPECT_TRUE(above->elements[0].curved);
    // Neighbouring floats near this value are about 1.9e-9 apart, so the tolerance allows two
    // steps. The turn itself is about 2.6e-6 above one degree.
    EXPECT_NEAR(above->elements[0].angle, -0.017455850f, 5e-9f);
}

// The turn of the main element as the C runtime's float arccosine gives it:
// how the tool decided before it computed the arccosine itself.
struct runtime_turn {
    float cosine = 0.0f; // of the turn, from the edge directions
    float angle = 0.0f;  // signed
};

// Takes the turn from the directions of the two edges. Both pairs must have distinct points: an
// edge of length 0 would divide 0 by 0 and make the cosine and the angle NaN.
runtime_turn turn_by_runtime_acos(const road_model& model) {
    const auto direction = [](const point_pair& pair) {
        const float dx = pair.first.x - pair.second.x;
        const float dz = pair.first.z - pair.second.z;
        const float length = std::sqrt(dx * dx + dz * dz);
        return model_point{dx / length, dz / length};
    };
    const model_point ds = direction(model.lb_pb);
    const model_point de = direction(model.le_pe);
    runtime_turn turn;
    // The directions have length 1, so the dot product is the cosine of the turn.
    turn.cosine = ds.x * de.x + ds.z * de.z;
    turn.angle = std::acos(turn.cosine);
    // An arccosine lies between 0 and pi and does not tell which way the piece turns; a negative
    // cross product marks the turns that get a minus sign.
    if (ds.x * de.z - ds.z * de.x < 0.0f) {
        turn.angle = -turn.angle;
    }
    return turn;
}

// How many floats apart two finite floats of one sign are.
std::int64_t float_steps(float a, float b) {
    std::int32_t ia = 0;
    std::int32_t ib = 0;
    std::memcpy(&ia, &a, sizeof a);
    std::memcpy(&ib, &b, sizeof b);
    return std::llabs(static_cast<std::int64_t>(ia) - ib);
}

// Every official road part decides straight or arc as it did with the C
// runtime's float arccosine, and its turn stays within a float step of what
// that gave: the tool's own arccosine may move the last bit only.
TEST(real_road_part_threshold, every_part_decides_as_with_the_runtime_arccosine) {
    const std::filesystem::path parts =
        std::filesystem::path(TARVANE_REALDATA) / "BohemiaInteractive-DayZ-Misc" / "Road Parts";
    TARVANE_REALDATA_OR_SKIP(parts);
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(parts)) {
        if (entry.path().extension() == ".p3d") {
            files.push_back(entry.path());
        }
    }
    // Stops on an incomplete or changed data set, since the count of arcs at the end is tied to
    // exactly these files.
    ASSERT_EQ(files.size(), 275u);
    // Pi / 180 as a float. The comparison below is strict, so a turn of exactly this value is
    // straight.
    constexpr float one_degree = 0.017453292f;
    int arcs = 0;
    for (const std::filesystem::path& file : files) {
        SCOPED_TRACE(file.string());
        const std::optional<road_model> model = read_road_model(file, file.filename().string());
        ASSERT_TRUE(model);
        const road_element& main = model->elements.front();
        const runtime_turn before = turn_by_runtime_acos(*model);
        // The cosine is widened without loss, and the result is rounded to float once. This is
        // checked for straight pieces too, whose own angle is stored as 0 and could not show a
        // difference.
        const float now = static_cast<float>(portable::acos(static_cast<double>(before.cosine)));
        EXPECT_LE(float_steps(now, std::fabs(before.angle)), 1);
        EXPECT_EQ(main.curved, std::fabs(before.angle) > one_degree);
        if (main.curved) {
            // Both angles carry their sign, so a piece turning the wrong way would give a huge
            // step count and fail here.
            EXPECT_LE(float_steps(main.angle, before.angle), 1);
            // Equality without a tolerance requires make_main_element to arrive at the same float
            // cosine as the helper above and to use portable::acos on it.
            EXPECT_EQ(std::fabs(main.angle), now);
            ++arcs;
        } else {
            EXPECT_EQ(main.angle, 0.0f);
        }
    }
    // Both outcomes are shown: 156 arcs, 119 straight pieces (88 without any
    // turn, the nearest to the threshold 461 floats below it).
    EXPECT_EQ(arcs, 156);
}

} // namespace
} // namespace tarvane
