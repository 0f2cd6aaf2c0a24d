#include "roads/network/end_grid.hpp"

#include <algorithm>
#include <deque>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace tarvane {
namespace {

// Ends at given positions, and what a query of the grid over them yields
// against what testing every end yields.
struct grid_fixture {
    std::deque<road_end> storage;
    std::vector<const road_end*> ends;

    void add(world_point at) {
        road_end& end = storage.emplace_back();
        end.position = at;
        ends.push_back(&end);
    }

    std::vector<std::size_t> found(const end_grid& grid, const ground_box& box) const {
        std::vector<std::size_t> found;
        grid.for_each_in(box, [&](std::size_t i) { found.push_back(i); });
        std::sort(found.begin(), found.end());
        return found;
    }

    std::vector<std::size_t> expected(const ground_box& box) const {
        std::vector<std::size_t> inside;
        for (std::size_t i = 0; i < ends.size(); ++i) {
            const double x = ends[i]->position.x;
            const double y = ends[i]->position.y;
            if (box.min_x <= x && x <= box.max_x && box.min_y <= y && y <= box.max_y) {
                inside.push_back(i);
            }
        }
        return inside;
    }
};

// Ends spread over a few kilometres, piled on one spot, or strewn across
// the float range (whose grid gets cells of vast sides); boxes of every
// size, on cell lines and off them, past the grid on every side.
TEST(end_grid, finds_exactly_the_ends_in_a_closed_box) {
    struct layout {
        std::string name;
        float spread; // ends within +-spread of the origin, on a grid of `step`
        float step;
    };
    const layout layouts[] = {
        {"a few kilometres, on whole and half metres", 3000.0f, 0.5f},
        {"cell lines of 32 m and between them", 640.0f, 16.0f},
        {"one spot", 0.0f, 1.0f},
        {"the float range", 3e38f, 1e37f},
    };
    for (const layout& each : layouts) {
        SCOPED_TRACE(each.name);
        std::mt19937 random(11);
        const auto cells = static_cast<int>(each.spread / each.step);
        std::uniform_int_distribution<int> cell(-cells, cells);
        const auto coordinate = [&] { return static_cast<float>(cell(random)) * each.step; };
        grid_fixture fixture;
        for (int i = 0; i < 3000; ++i) {
            fixture.add({coordinate(), coordinate()});
        }
        const end_grid grid(fixture.ends);
        std::uniform_real_distribution<float> size(0.0f, 1.0f);
        std::size_t hits = 0;
        for (int q = 0; q < 2000; ++q) {
            const double half = each.step * (q % 4 == 3 ? 400.0f : 3.0f) * size(random);
            const double x = coordinate();
            const double y = coordinate();
            const ground_box box{x - half, y - half, x + half, y + half};
            const std::vector<std::size_t> expected = fixture.expected(box);
            ASSERT_EQ(fixture.found(grid, box), expected)
                << "box " << box.min_x << " " << box.min_y << " " << box.max_x << " " << box.max_y;
            hits += expected.size();
        }
        EXPECT_GT(hits, 100u);
    }
}

TEST(end_grid, of_no_ends_finds_none) {
    const std::vector<const road_end*> none;
    const end_grid grid(none);
    bool found = false;
    grid.for_each_in({-1e30, -1e30, 1e30, 1e30}, [&](std::size_t) { found = true; });
    EXPECT_FALSE(found);
}

} // namespace
} // namespace tarvane
