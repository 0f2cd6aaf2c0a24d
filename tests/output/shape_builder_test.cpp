/*
 * Checks how a stream of points becomes a list of shapes of at most 512 vertices, moved 200000 to
 * the east. Points go in through add_point, and finish appends the line's shapes to a list that
 * the caller owns and may reuse for further lines. The test coordinates are exactly representable,
 * so results are compared for equality without a tolerance.
 */
#include "output/shape_builder.hpp"

#include <cmath>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tarvane {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Also checks that each shape has as many y values as x values, so tests that use the counts need
// not repeat it.
std::vector<std::size_t> vertex_counts(const shape_list& shapes) {
    std::vector<std::size_t> counts;
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        counts.push_back(shapes.xs(i).size());
        EXPECT_EQ(shapes.ys(i).size(), counts.back()) << i;
    }
    return counts;
}

// Point i of a test line: distinct and exactly representable.
float east(int i) {
    return 1000.0f + static_cast<float>(i);
}
float north(int i) {
    return 2000.0f + 0.5f * static_cast<float>(i);
}

// Leaves the builder empty, so a test can go on using it for the next line.
shape_list line_of(shape_builder& builder, int points) {
    for (int i = 0; i < points; ++i) {
        builder.add_point(east(i), north(i));
    }
    shape_list shapes;
    builder.finish(shapes);
    return shapes;
}

struct cut_case {
    int points;
    std::vector<std::size_t> vertices;
};

class shape_builder_cuts : public ::testing::TestWithParam<cut_case> {};

TEST_P(shape_builder_cuts, lines_into_shapes_of_at_most_512_vertices) {
    shape_builder builder;
    EXPECT_THAT(vertex_counts(line_of(builder, GetParam().points)),
                ElementsAreArray(GetParam().vertices));
}

// A cut happens only when a 513th vertex would be needed, so 512 points stay whole. With 513, the
// first shape has points 0 to 510 and a midpoint, the second that midpoint and points 511 and 512.
// A middle shape has a midpoint at both ends and 510 points between them, so 1023 points give 512,
// 512 and 3. The lambda names each case after its point count, which must therefore be unique.
INSTANTIATE_TEST_SUITE_P(shape_builder, shape_builder_cuts,
                         ::testing::Values(cut_case{0, {}}, cut_case{1, {1}}, cut_case{2, {2}},
                                           cut_case{512, {512}}, cut_case{513, {512, 3}},
                                           cut_case{1022, {512, 512}},
                                           cut_case{1023, {512, 512, 3}}),
                         [](const auto& info) { return std::to_string(info.param.points); });

TEST(shape_builder, a_cut_joins_the_shapes_at_the_midpoint_of_the_last_two_points) {
    shape_builder builder;
    const shape_list shapes = line_of(builder, 513);
    ASSERT_EQ(shapes.size(), 2u);
    // Worked in double: points 510 and 511 lie at 1510 and 1511 east, so the joint is at 1510.5 +
    // 200000 = 201510.5.
    const double mid_x = (double{east(511)} + double{east(510)}) * 0.5 + 200000.0;
    const double mid_y = (double{north(511)} + double{north(510)}) * 0.5;
    EXPECT_EQ(shapes.xs(0)[510], east(510) + 200000.0);
    EXPECT_EQ(shapes.xs(0)[511], mid_x);
    EXPECT_EQ(shapes.ys(0)[511], mid_y);
    EXPECT_EQ(shapes.xs(1)[0], mid_x);
    EXPECT_EQ(shapes.ys(1)[0], mid_y);
    EXPECT_EQ(shapes.xs(1)[1], east(511) + 200000.0);
    EXPECT_EQ(shapes.ys(1)[1], north(511));
    EXPECT_EQ(shapes.xs(1)[2], east(512) + 200000.0);
}

TEST(shape_builder, shapes_are_in_the_target_frame) {
    shape_builder builder;
    builder.add_point(-12.25f, 7.5f);
    builder.add_point(3.0f, -0.0f);
    builder.add_point(1e7f, -4e6f);
    shape_list shapes;
    builder.finish(shapes);
    ASSERT_EQ(shapes.size(), 1u);
    EXPECT_THAT(shapes.xs(0), ElementsAre(199987.75, 200003.0, 10200000.0));
    EXPECT_THAT(shapes.ys(0), ElementsAre(7.5, 0.0, -4e6));
    // The false northing is added too, which makes a north of -0 a +0.
    EXPECT_FALSE(std::signbit(shapes.ys(0)[1]));
}

TEST(shape_builder, reset_discards_the_points_and_shapes_of_the_line) {
    shape_builder builder;
    for (int i = 0; i < 600; ++i) { // one finished shape and a partial one
        builder.add_point(east(i), north(i));
    }
    // Must drop the finished shape as well as the partial one, or the list below would hold more
    // than the single new point.
    builder.reset();
    builder.add_point(1, 2);
    shape_list shapes;
    builder.finish(shapes);
    ASSERT_THAT(vertex_counts(shapes), ElementsAre(1u));
    EXPECT_EQ(shapes.xs(0)[0], 200001.0);
    EXPECT_EQ(shapes.ys(0)[0], 2.0);
}

// Lines finished into one list follow each other, the cut ones included, and
// a cleared list is filled anew.
TEST(shape_builder, finish_appends_the_line_and_leaves_the_builder_empty) {
    shape_builder builder;
    shape_list shapes = line_of(builder, 3);
    ASSERT_EQ(shapes.size(), 1u);
    // The builder is already empty, so this adds no shape, not even one without vertices.
    builder.finish(shapes);
    EXPECT_EQ(shapes.size(), 1u);
    for (int i = 0; i < 513; ++i) {
        builder.add_point(-east(i), -north(i));
    }
    builder.finish(shapes);
    builder.add_point(5, 6);
    builder.finish(shapes);
    // In order: the first line, the two shapes of the cut line, and the single point. Shape 2 is
    // thus the tail of the cut line, and its vertex 2 is point 512.
    EXPECT_THAT(vertex_counts(shapes), ElementsAre(3u, 512u, 3u, 1u));
    EXPECT_EQ(shapes.xs(0)[2], east(2) + 200000.0);
    EXPECT_EQ(shapes.xs(1)[0], -east(0) + 200000.0);
    EXPECT_EQ(shapes.ys(2)[2], -north(512));
    EXPECT_EQ(shapes.xs(3)[0], 200005.0);

    shapes.clear();
    EXPECT_TRUE(shapes.empty());
    builder.add_point(7, 8);
    builder.finish(shapes);
    // A count of one shows that neither the cleared shapes nor earlier points come back.
    ASSERT_THAT(vertex_counts(shapes), ElementsAre(1u));
    EXPECT_EQ(shapes.ys(0)[0], 8.0);
}

} // namespace
} // namespace tarvane
