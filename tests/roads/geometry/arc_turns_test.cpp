#include "roads/geometry/arc_turns.hpp"
#include "roads/geometry/centre_line.hpp"

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <vector>

namespace tarvane {
namespace {

// Arcs one after the other through one table: more distinct arcs than it
// keeps, one angle in several step counts, an angle and its negation, and
// arcs met again after others pushed them out. Every turn is bit for bit the
// one computed for its arc alone.
TEST(arc_turns, give_the_turns_of_each_arc_as_computed_alone) {
    struct arc {
        float angle;
        std::int64_t steps;
    };
    const std::vector<arc> arcs = {
        {0.2617994f, 4}, {0.2617994f, 5},    {-0.2617994f, 4}, {1.5707964f, 18},
        {3.0f, 1},       {-4.5f, 300},       {0.7853982f, 9},  {0.1f, 2},
        {2.0f, 7},       {0.2617994f, 4},    {-1.0f, 11},      {1.5707964f, 18},
        {0.2617994f, 5}, {6.2831855f, 4096}, {-0.2617994f, 4}, {0.0f, 1},
    };
    arc_turns table;
    for (const arc& a : arcs) {
        SCOPED_TRACE(testing::Message() << a.angle << " in " << a.steps);
        const std::span<const portable::sine_cosine> turns = table.of(a.angle, a.steps);
        ASSERT_EQ(turns.size(), static_cast<std::size_t>(a.steps) + 1);
        const double step = static_cast<double>(a.angle) / static_cast<double>(a.steps);
        for (std::int64_t i = 0; i <= a.steps; ++i) {
            const portable::sine_cosine alone = portable::sin_cos(static_cast<double>(i) * step);
            const portable::sine_cosine kept = turns[static_cast<std::size_t>(i)];
            ASSERT_EQ(std::bit_cast<std::uint64_t>(kept.sin),
                      std::bit_cast<std::uint64_t>(alone.sin));
            ASSERT_EQ(std::bit_cast<std::uint64_t>(kept.cos),
                      std::bit_cast<std::uint64_t>(alone.cos));
        }
    }
}

// An absurdly fine division would keep millions of values: such an arc is
// not kept, and drawing it computes its turns as it goes.
TEST(arc_turns, keep_no_arc_of_more_steps_than_they_keep) {
    arc_turns table;
    EXPECT_TRUE(table.of(1.0f, arc_turns::most_steps_kept + 1).empty());
    EXPECT_EQ(table.of(1.0f, arc_turns::most_steps_kept).size(),
              static_cast<std::size_t>(arc_turns::most_steps_kept) + 1);
}

// Drawing with one table shared by many arcs, both ways round and in
// several divisions (some too fine to be kept), traces the very points that
// drawing each arc alone traces.
TEST(arc_turns, leave_every_point_drawn_as_it_was) {
    const std::array<float, 12> transform = {0.8660254f, 0, -0.5f,      0,       1,    0,
                                             0.5f,       0, 0.8660254f, 1234.5f, 7.0f, -987.25f};
    arc_turns shared;
    for (const float division : {15.0f, 1.0f, 0.25f, 0.0005f}) {
        for (const float angle : {0.2617994f, -1.0f, 1.5707964f, 3.0f, -4.5f}) {
            model_centre_line line;
            line.start = {35.0f, 0.0f};
            line.end = {35.0f * std::cos(angle), 35.0f * std::sin(angle)};
            line.curved = true;
            line.angle = angle;
            for (const bool reversed : {false, true}) {
                SCOPED_TRACE(testing::Message()
                             << angle << " by " << division << " reversed " << reversed);
                const centre_line placed(line, transform, reversed);
                std::vector<world_point> alone;
                std::vector<world_point> with_table;
                placed.draw(division, [&](world_point p) { alone.push_back(p); });
                placed.draw(division, shared, [&](world_point p) { with_table.push_back(p); });
                ASSERT_EQ(with_table.size(), alone.size());
                for (std::size_t i = 0; i < alone.size(); ++i) {
                    ASSERT_EQ(std::bit_cast<std::uint32_t>(with_table[i].x),
                              std::bit_cast<std::uint32_t>(alone[i].x));
                    ASSERT_EQ(std::bit_cast<std::uint32_t>(with_table[i].y),
                              std::bit_cast<std::uint32_t>(alone[i].y));
                }
            }
        }
    }
}

} // namespace
} // namespace tarvane
