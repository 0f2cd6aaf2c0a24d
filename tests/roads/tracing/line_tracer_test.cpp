#include "roads/tracing/line_simplifier.hpp"
#include "roads/tracing/line_tracer.hpp"

#include <cmath>
#include <deque>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace tarvane {

namespace {

using ::testing::ElementsAre;

// A point as it reaches the sink: east, north.
using xy = std::pair<float, float>;

// Records what the tracing stages pass on, across lines.
struct recording_sink : point_sink {
    std::vector<xy> points;
    int resets = 0;
    void reset() override { ++resets; }
    void add_point(float x, float y) override { points.emplace_back(x, y); }
};

// Pieces placed without rotation at a world position, so that model x is
// world east and model z world north.
struct tracing {
    recording_sink sink;
    std::deque<road_element> elements;
    std::deque<road_piece> pieces;

    const road_piece& piece(road_element element, std::array<float, 12> transform) {
        road_piece& p = pieces.emplace_back();
        p.element = &elements.emplace_back(std::move(element));
        p.transform = transform;
        return p;
    }
    static std::array<float, 12> at(float east, float north) {
        return {1, 0, 0, 0, 1, 0, 0, 0, 1, east, 0, north};
    }
    const road_piece& straight(world_point from, world_point to) {
        road_element e;
        e.start = {from.x, from.y};
        e.end = {to.x, to.y};
        e.centre = e.start;
        return piece(e, at(0, 0));
    }
    // An arc of `angle` radians about the model origin, from (radius, 0); the
    // element's end is where object loading would have put it.
    const road_piece& arc(float radius, float angle, world_point position = {0, 0}) {
        road_element e;
        e.start = {radius, 0};
        e.end = {radius * std::cos(angle), radius * std::sin(angle)};
        e.curved = true;
        e.angle = angle;
        e.centre = {0, 0};
        return piece(e, at(position.x, position.y));
    }

    // Traces one line of the given pieces (not reversed) and returns what
    // reached the sink.
    std::vector<xy> trace(const std::vector<const road_piece*>& line, float coincident,
                          float simplification, float division_angle = 1.0f) {
        sink.points.clear();
        line_simplifier simplifier(sink, simplification);
        line_tracer tracer(simplifier, coincident);
        tracer.begin_line();
        for (const road_piece* p : line) {
            tracer.trace_piece(*p, division_angle, false);
        }
        tracer.end_line();
        return sink.points;
    }
};

struct two_piece_case {
    const char* name;
    float coincident;
    float simplification;
    std::vector<xy> expected;
};

class two_straight_pieces : public ::testing::TestWithParam<two_piece_case> {};

TEST_P(two_straight_pieces, keep_the_expected_points) {
    tracing t;
    // Meeting exactly end to end and nearly collinear.
    const road_piece& a = t.straight({0, 0}, {10, 0});
    const road_piece& b = t.straight({10, 0}, {20, 0.5f});
    EXPECT_EQ(t.trace({&a, &b}, GetParam().coincident, GetParam().simplification),
              GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    line_tracer, two_straight_pieces,
    ::testing::Values(
        // The shared point is dropped, then the middle one simplified away.
        two_piece_case{"default_thresholds", 1.0f, 10.0f, {{0, 0}, {20, 0.5f}}},
        two_piece_case{"no_simplification", 1.0f, -1.0f, {{0, 0}, {10, 0}, {20, 0.5f}}},
        // The coincidence test is strict: 0 keeps even exact duplicates.
        two_piece_case{"strict_coincidence", 0.0f, -1.0f, {{0, 0}, {10, 0}, {10, 0}, {20, 0.5f}}},
        // Threshold 0 keeps every point off the segment of its neighbours.
        two_piece_case{"simplification_zero", 1.0f, 0.0f, {{0, 0}, {10, 0}, {20, 0.5f}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(line_tracer, simplification_zero_removes_points_exactly_on_the_segment) {
    tracing t;
    const road_piece& a = t.straight({0, 0}, {10, 0});
    const road_piece& b = t.straight({10, 0}, {20, 0});
    EXPECT_THAT(t.trace({&a, &b}, 1.0f, 0.0f), ElementsAre(xy(0, 0), xy(20, 0)));
}

TEST(line_tracer, coincidence_is_tested_per_axis_against_the_last_point_passed_on) {
    tracing t;
    // (0.6, 0) is dropped; (1.2, 0) is compared with (0, 0), not with the
    // dropped point, and kept. (2.1, 0.9) lies 0.9 from (1.2, 0) on both axes
    // and is dropped although its distance exceeds 1.
    const road_piece& a = t.straight({0, 0}, {0.6f, 0});
    const road_piece& b = t.straight({0.6f, 0}, {1.2f, 0});
    const road_piece& c = t.straight({1.2f, 0}, {2.1f, 0.9f});
    EXPECT_THAT(t.trace({&a, &b, &c}, 1.0f, -1.0f), ElementsAre(xy(0, 0), xy(1.2f, 0)));
}

TEST(line_tracer, a_zero_length_piece_gives_one_point_or_two_identical_ones) {
    tracing t;
    const road_piece& p = t.straight({5, 5}, {5, 5});
    EXPECT_THAT(t.trace({&p}, 1.0f, 10.0f), ElementsAre(xy(5, 5)));
    EXPECT_THAT(t.trace({&p}, 0.0f, 10.0f), ElementsAre(xy(5, 5), xy(5, 5)));
}

TEST(line_tracer, straight_pieces_are_placed_with_products_first_in_float) {
    tracing t;
    road_element e;
    e.start = {1e8f, -1e8f};
    e.end = {1, 2};
    // Model x and z both east (a degenerate transform, to expose the order of
    // the sums): (1e8 + -1e8) + 0.5 is 0.5, while 1e8 + (-1e8 + 0.5) is 0.
    // The second piece, traced reversed, is turned by 90 degrees: model x
    // north, model z west.
    const road_piece& p = t.piece(e, {1, 0, 0, 0, 1, 0, 1, 0, 0, 0.5f, 0, 7});
    const road_piece& q = t.piece(e, {0, 0, 1, 0, 1, 0, -1, 0, 0, 100, 0, 200});
    line_simplifier simplifier(t.sink, -1.0f);
    line_tracer tracer(simplifier, 0.0f);
    tracer.begin_line();
    tracer.trace_piece(p, 1.0f, false);
    tracer.trace_piece(q, 1.0f, true);
    tracer.end_line();
    EXPECT_THAT(t.sink.points,
                ElementsAre(xy(0.5f, 7), xy(3.5f, 7), xy(98, 201), xy(1e8f + 100, 1e8f + 200)));
}

struct arc_case {
    const char* name;
    float angle;
    float division_angle;
    std::size_t points;
};

class arc_point_count : public ::testing::TestWithParam<arc_case> {};

TEST_P(arc_point_count, is_one_more_than_the_steps) {
    tracing t;
    const road_piece& p = t.arc(20.0f, GetParam().angle);
    const std::vector<xy> points = t.trace({&p}, 0.0f, -1.0f, GetParam().division_angle);
    ASSERT_EQ(points.size(), GetParam().points);
    EXPECT_EQ(points.front(), xy(20, 0));
    for (const auto& [x, y] : points) {
        EXPECT_NEAR(std::hypot(x, y), 20.0, 1e-4);
    }
    // Positive angles turn counter-clockwise in the east-north plane.
    EXPECT_GT(points[1].second * GetParam().angle, 0.0f);
    EXPECT_NEAR(std::atan2(points.back().second, points.back().first), GetParam().angle, 1e-5);
}

INSTANTIATE_TEST_SUITE_P(
    line_tracer, arc_point_count,
    ::testing::Values(arc_case{"half_radian_by_10_degrees", 0.5f, 10.0f, 4},
                      arc_case{"quarter_turn_by_1_degree", 1.5707964f, 1.0f, 91},
                      arc_case{"clockwise_quarter_turn_by_1_degree", -1.5707964f, 1.0f, 91},
                      arc_case{"division_angle_beyond_the_arc", 0.5f, 45.0f, 2},
                      // A division angle of zero or less, or not a number,
                      // has no meaningful step: the arc is traced as its chord.
                      arc_case{"zero_division_angle", 0.5f, 0.0f, 2},
                      arc_case{"negative_division_angle", 0.5f, -10.0f, 2},
                      arc_case{"nan_division_angle", 0.5f, std::numeric_limits<float>::quiet_NaN(),
                               2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(line_tracer, arc_points_turn_the_placed_start_about_the_placed_centre_in_double) {
    tracing t;
    const float angle = 0.5f;
    const road_piece& p = t.arc(20.0f, angle, {1000.25f, 2000.75f});
    const std::vector<xy> points = t.trace({&p}, 0.0f, -1.0f, 10.0f);
    ASSERT_EQ(points.size(), 4u);
    const double cx = 1000.25, cy = 2000.75;
    const double dx = static_cast<double>(1020.25f) - cx, dy = 0.0;
    const double step = static_cast<double>(angle) / 3.0;
    for (int i = 0; i <= 3; ++i) {
        const double phi = i * step;
        const double x = dx * std::cos(phi) + cx - dy * std::sin(phi);
        const double y = dy * std::cos(phi) + cy + dx * std::sin(phi);
        EXPECT_EQ(points[i], xy(static_cast<float>(x), static_cast<float>(y))) << i;
    }
}

TEST(line_tracer, a_reversed_arc_runs_the_same_arc_backwards_from_its_end) {
    tracing t;
    const road_piece& p = t.arc(20.0f, 0.5f, {300, 400});
    const std::vector<xy> forward = t.trace({&p}, 0.0f, -1.0f, 10.0f);
    t.sink.points.clear();

    line_simplifier simplifier(t.sink, -1.0f);
    line_tracer tracer(simplifier, 0.0f);
    tracer.begin_line();
    tracer.trace_piece(p, 10.0f, true);
    tracer.end_line();
    const std::vector<xy>& backward = t.sink.points;

    ASSERT_EQ(backward.size(), forward.size());
    const model_point end = p.element->end;
    EXPECT_EQ(backward.front(), xy(end.x + 300, end.z + 400));
    for (std::size_t i = 0; i < forward.size(); ++i) {
        const xy& f = forward[forward.size() - 1 - i];
        EXPECT_NEAR(backward[i].first, f.first, 1e-4) << i;
        EXPECT_NEAR(backward[i].second, f.second, 1e-4) << i;
    }
}

TEST(line_tracer, begin_line_forgets_the_previous_line) {
    tracing t;
    const road_piece& p = t.straight({0, 0}, {10, 0});
    line_simplifier simplifier(t.sink, 10.0f);
    line_tracer tracer(simplifier, 1.0f);
    tracer.begin_line();
    tracer.trace_piece(p, 1.0f, false);
    tracer.end_line();
    // Points traced but not flushed are dropped by the next begin_line, and
    // the filter no longer remembers (10, 0).
    tracer.trace_piece(p, 1.0f, false);
    tracer.begin_line();
    tracer.trace_piece(p, 1.0f, true);
    tracer.end_line();
    EXPECT_EQ(t.sink.resets, 2);
    EXPECT_THAT(t.sink.points, ElementsAre(xy(0, 0), xy(10, 0), xy(10, 0), xy(0, 0)));
}

// The simplifier follows Boost.Geometry's simplify with its default strategy.
struct simplify_case {
    const char* name;
    float threshold;
    std::vector<world_point> line;
    std::vector<xy> expected;
};

class line_simplifier_keeps : public ::testing::TestWithParam<simplify_case> {};

TEST_P(line_simplifier_keeps, the_expected_points) {
    recording_sink sink;
    line_simplifier simplifier(sink, GetParam().threshold);
    for (const world_point& p : GetParam().line) {
        simplifier.add(p);
    }
    simplifier.flush();
    EXPECT_EQ(sink.points, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    line_simplifier, line_simplifier_keeps,
    ::testing::Values(
        // A point survives only when strictly farther than the threshold.
        simplify_case{"at_the_threshold", 2.0f, {{0, 0}, {10, 2}, {20, 0}}, {{0, 0}, {20, 0}}},
        simplify_case{
            "beyond_the_threshold", 1.999f, {{0, 0}, {10, 2}, {20, 0}}, {{0, 0}, {10, 2}, {20, 0}}},
        // Distances are measured to the segment, clamped to its ends: (20, 0)
        // lies on the line through (0, 0) and (10, 0) but 10 beyond the end.
        simplify_case{
            "clamped_to_the_segment", 5.0f, {{0, 0}, {20, 0}, {10, 0}}, {{0, 0}, {20, 0}, {10, 0}}},
        simplify_case{
            "negative_threshold", -1.0f, {{0, 0}, {10, 0}, {20, 0}}, {{0, 0}, {10, 0}, {20, 0}}},
        simplify_case{"two_equal_points_unchanged", 10.0f, {{3, 3}, {3, 3}}, {{3, 3}, {3, 3}}},
        simplify_case{"one_point", 10.0f, {{3, 3}}, {{3, 3}}},
        simplify_case{"no_point", 10.0f, {}, {}},
        // Boost folds a simplified line that ends where it began (two equal
        // points left) into one point.
        simplify_case{"closed_and_small", 10.0f, {{0, 0}, {5, 0}, {0, 0}}, {{0, 0}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(line_simplifier, flush_empties_the_buffer) {
    recording_sink sink;
    line_simplifier simplifier(sink, 1.0f);
    simplifier.add({1, 1});
    simplifier.flush();
    simplifier.flush();
    EXPECT_THAT(sink.points, ElementsAre(xy(1, 1)));
}

} // namespace
} // namespace tarvane
