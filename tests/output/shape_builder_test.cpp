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

std::vector<int> vertex_counts(const shape_list& shapes) {
    std::vector<int> counts;
    for (const shape_ptr& shape : shapes) {
        counts.push_back(shape->nVertices);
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
    std::vector<int> vertices;
};

class shape_builder_cuts : public ::testing::TestWithParam<cut_case> {};

TEST_P(shape_builder_cuts, lines_into_shapes_of_at_most_512_vertices) {
    shape_builder builder;
    EXPECT_THAT(vertex_counts(line_of(builder, GetParam().points)),
                ElementsAreArray(GetParam().vertices));
}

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
    const SHPObject& first = *shapes[0];
    const SHPObject& second = *shapes[1];
    const double mid_x = (double{east(511)} + double{east(510)}) * 0.5 + 200000.0;
    const double mid_y = (double{north(511)} + double{north(510)}) * 0.5;
    EXPECT_EQ(first.padfX[510], east(510) + 200000.0);
    EXPECT_EQ(first.padfX[511], mid_x);
    EXPECT_EQ(first.padfY[511], mid_y);
    EXPECT_EQ(second.padfX[0], mid_x);
    EXPECT_EQ(second.padfY[0], mid_y);
    EXPECT_EQ(second.padfX[1], east(511) + 200000.0);
    EXPECT_EQ(second.padfY[1], north(511));
    EXPECT_EQ(second.padfX[2], east(512) + 200000.0);
}

TEST(shape_builder, shapes_are_single_part_arcs_in_the_target_frame) {
    shape_builder builder;
    builder.add_point(-12.25f, 7.5f);
    builder.add_point(3.0f, -0.0f);
    builder.add_point(1e7f, -4e6f);
    shape_list shapes;
    builder.finish(shapes);
    ASSERT_EQ(shapes.size(), 1u);
    const SHPObject& shape = *shapes[0];
    EXPECT_EQ(shape.nSHPType, SHPT_ARC);
    EXPECT_EQ(shape.nParts, 1);
    EXPECT_EQ(shape.panPartStart[0], 0);
    EXPECT_THAT(std::vector<double>(shape.padfX, shape.padfX + 3),
                ElementsAre(199987.75, 200003.0, 10200000.0));
    EXPECT_THAT(std::vector<double>(shape.padfY, shape.padfY + 3), ElementsAre(7.5, 0.0, -4e6));
    // The false northing is added too, which makes a north of -0 a +0.
    EXPECT_FALSE(std::signbit(shape.padfY[1]));
}

TEST(shape_builder, reset_discards_the_points_and_shapes_of_the_line) {
    shape_builder builder;
    for (int i = 0; i < 600; ++i) { // one finished shape and a partial one
        builder.add_point(east(i), north(i));
    }
    builder.reset();
    builder.add_point(1, 2);
    shape_list shapes;
    builder.finish(shapes);
    ASSERT_THAT(vertex_counts(shapes), ElementsAre(1));
    EXPECT_EQ(shapes[0]->padfX[0], 200001.0);
    EXPECT_EQ(shapes[0]->padfY[0], 2.0);
}

TEST(shape_builder, finish_leaves_the_builder_empty) {
    shape_builder builder;
    shape_list shapes = line_of(builder, 3);
    ASSERT_EQ(shapes.size(), 1u);
    builder.finish(shapes);
    EXPECT_TRUE(shapes.empty());
    EXPECT_THAT(vertex_counts(line_of(builder, 2)), ElementsAre(2));
}

} // namespace
} // namespace tarvane
