#include "roads/geometry/centre_line.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

namespace tarvane {
namespace {

constexpr double pi = std::numbers::pi;

// Places model x east and model z north, shifted by (east, north).
std::array<float, 12> at(float east, float north) {
    return {1, 0, 0, 0, 1, 0, 0, 0, 1, east, 0, north};
}

// An arc about the model origin from (radius, 0) through `angle` radians,
// its end where the model would put it.
model_centre_line arc(float radius, float angle) {
    model_centre_line line;
    line.start = {radius, 0.0f};
    line.end = {radius * std::cos(angle), radius * std::sin(angle)};
    line.curved = true;
    line.angle = angle;
    line.centre = {0.0f, 0.0f};
    return line;
}

world_point polar(double radius, double degrees) {
    const double a = degrees * pi / 180.0;
    return {static_cast<float>(radius * std::cos(a)), static_cast<float>(radius * std::sin(a))};
}

struct across_case {
    std::string name;
    world_point p;
    std::optional<double> distance;
};

TEST(distance_across, a_segment_measures_beside_it_and_nothing_beyond_its_ends) {
    const world_point a{0.0f, 0.0f};
    const world_point b{10.0f, 0.0f};
    const across_case cases[] = {
        {"beside the middle", {5.0f, 3.0f}, 3.0},
        {"on the line", {7.5f, 0.0f}, 0.0},
        {"beside the first end", {0.0f, -2.0f}, 2.0},
        {"beside the last end", {10.0f, 1.0f}, 1.0},
        {"beyond the last end, in line", {10.5f, 0.0f}, std::nullopt},
        {"beyond the first end, to the side", {-0.25f, 1.0f}, std::nullopt},
    };
    for (const across_case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(distance_across(c.p, a, b), c.distance);
        // The segment has no direction.
        EXPECT_EQ(distance_across(c.p, b, a), c.distance);
    }
    EXPECT_EQ(distance_across({0.0f, 0.0f}, a, a), std::nullopt) << "a segment of no length";
}

TEST(distance_across, an_arc_measures_within_its_turn_and_nothing_beyond_its_ends) {
    struct arc_case {
        std::string name;
        float angle;   // the arc's turn from (20, 0) about the origin
        world_point p; // before the shift of the placement
        std::optional<double> distance;
    };
    const float quarter = static_cast<float>(pi / 2.0);
    const arc_case cases[] = {
        {"outside, halfway", quarter, polar(22.0, 45.0), 2.0},
        {"inside, near the start", quarter, polar(18.5, 10.0), 1.5},
        {"beside the first end", quarter, {23.0f, 0.0f}, 3.0},
        {"at the centre", quarter, {0.0f, 0.0f}, 20.0},
        {"before the first end", quarter, polar(20.0, -5.0), std::nullopt},
        {"beyond the last end", quarter, polar(21.0, 95.0), std::nullopt},
        {"opposite the arc", quarter, polar(20.0, 225.0), std::nullopt},
        {"clockwise, halfway", -quarter, polar(19.0, -45.0), 1.0},
        {"clockwise, where the other way would be", -quarter, polar(19.0, 45.0), std::nullopt},
        {"three quarters round, past the half", 3.0f * quarter, polar(24.0, 200.0), 4.0},
        {"three quarters round, in the gap", 3.0f * quarter, polar(20.0, 315.0), std::nullopt},
    };
    for (const bool reversed : {false, true}) {
        for (const arc_case& c : cases) {
            SCOPED_TRACE(c.name + (reversed ? ", reversed" : ""));
            const model_centre_line line = arc(20.0f, c.angle);
            const std::array<float, 12> transform = at(1000.0f, 2000.0f);
            const std::optional<double> d =
                centre_line(line, transform, reversed)
                    .distance_across({c.p.x + 1000.0f, c.p.y + 2000.0f});
            ASSERT_EQ(d.has_value(), c.distance.has_value());
            if (d) {
                // The shift to 1000, 2000 rounds the point to the float grid there.
                EXPECT_NEAR(*d, *c.distance, 1e-3);
            }
        }
    }
}

// Arcs short and long, both ways round and past half a circle, and a long
// straight line, cut into parts of 32 m: every point that draw traces lies
// in the box of a part, and a long line's boxes are small.
TEST(centre_line_part_boxes, hold_every_point_that_draw_traces) {
    const std::array<float, 12> transform = at(500.0f, -300.0f);
    std::vector<model_centre_line> lines;
    for (const float angle : {0.2f, -1.0f, 1.5707964f, 3.0f, -4.5f}) {
        lines.push_back(arc(35.0f, angle));
    }
    model_centre_line straight;
    straight.start = {-3.0f, 4.0f};
    straight.end = {70.0f, -120.0f};
    straight.centre = straight.start;
    lines.push_back(straight);
    for (const model_centre_line& line : lines) {
        SCOPED_TRACE(line.angle);
        for (const bool reversed : {false, true}) {
            const centre_line placed(line, transform, reversed);
            std::vector<ground_box> boxes;
            placed.for_each_part_box(32.0, [&](const ground_box& box) {
                EXPECT_LE(box.max_x - box.min_x, 64.0);
                EXPECT_LE(box.max_y - box.min_y, 64.0);
                boxes.push_back(box);
            });
            EXPECT_GE(boxes.size(), line.curved ? 1u : 5u);
            placed.draw(0.25f, [&](world_point p) {
                const bool held = std::any_of(boxes.begin(), boxes.end(), [&](const ground_box& b) {
                    return b.min_x <= p.x && p.x <= b.max_x && b.min_y <= p.y && p.y <= b.max_y;
                });
                EXPECT_TRUE(held) << p.x << ", " << p.y;
            });
        }
    }
}

} // namespace
} // namespace tarvane
