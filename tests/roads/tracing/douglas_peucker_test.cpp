// The iterative Douglas-Peucker against Boost.Geometry's recursive one, which
// the tool used before (a world point registered as a 2-D Cartesian float
// point, a vector of them as a linestring, the default strategy): on many
// generated lines and thresholds, both keep the same points, bit for bit.

#include "roads/tracing/douglas_peucker.hpp"

#include <bit>
#include <boost/geometry/algorithms/simplify.hpp>
#include <boost/geometry/geometries/register/linestring.hpp>
#include <boost/geometry/geometries/register/point.hpp>
#include <boost/geometry/geometries/segment.hpp>
#include <boost/geometry/strategies/cartesian/distance_projected_point.hpp>
#include <boost/geometry/strategies/cartesian/distance_pythagoras.hpp>
#include <boost/geometry/strategies/default_distance_result.hpp>
#include <cmath>
#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <pthread.h>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

BOOST_GEOMETRY_REGISTER_POINT_2D(tarvane::world_point, float, boost::geometry::cs::cartesian, x, y)
BOOST_GEOMETRY_REGISTER_LINESTRING(std::vector<tarvane::world_point>)

static_assert(std::is_same_v<boost::geometry::default_distance_result<
                                 tarvane::world_point,
                                 boost::geometry::model::segment<tarvane::world_point>>::type,
                             double>,
              "Boost's default strategy measures float points in double");

namespace tarvane {
namespace {

using line = std::vector<world_point>;
using random_engine = std::mt19937_64;

constexpr float infinity = std::numeric_limits<float>::infinity();
constexpr float not_a_number = std::numeric_limits<float>::quiet_NaN();

float uniform(random_engine& random, float low, float high) {
    return std::uniform_real_distribution<float>(low, high)(random);
}

std::size_t count_between(random_engine& random, std::size_t low, std::size_t high) {
    return std::uniform_int_distribution<std::size_t>(low, high)(random);
}

// Points scattered in a square of a random size from tiny to huge.
line scattered(random_engine& random, float) {
    static const float sides[] = {1e-30f, 1e-6f, 1.0f, 100.0f, 2e4f, 1e7f, 1e30f, 1e38f};
    const float side = sides[count_between(random, 0, std::size(sides) - 1)];
    line points(count_between(random, 3, 120));
    for (world_point& p : points) {
        p = {uniform(random, -side, side), uniform(random, -side, side)};
    }
    return points;
}

// A road-like walk: steps of 0.5 to 20 m that turn a little, on a terrain
// some kilometres from its origin.
line road_walk(random_engine& random, float) {
    line points{{uniform(random, 0.0f, 20480.0f), uniform(random, 0.0f, 20480.0f)}};
    float heading = uniform(random, 0.0f, 6.2831853f);
    for (std::size_t i = count_between(random, 2, 200); i > 0; --i) {
        heading += uniform(random, -0.3f, 0.3f);
        const float step = uniform(random, 0.5f, 20.0f);
        const world_point& last = points.back();
        points.push_back({last.x + step * std::cos(heading), last.y + step * std::sin(heading)});
    }
    return points;
}

// Grid points on a few lines through each other's ends, many exactly on the
// line between two others, so that distances of zero and ties abound.
line collinear_runs(random_engine& random, float) {
    line points{{0.0f, 0.0f}};
    for (std::size_t run = count_between(random, 1, 4); run > 0; --run) {
        const float dx = static_cast<float>(count_between(random, 0, 6)) - 3.0f;
        const float dy = static_cast<float>(count_between(random, 0, 6)) - 3.0f;
        for (std::size_t i = count_between(random, 2, 30); i > 0; --i) {
            const world_point& last = points.back();
            points.push_back({last.x + dx, last.y + dy});
        }
    }
    return points;
}

// Few distinct points, repeated one after the other and often closing the
// line on its first point or within a few float steps of it: lines simplified
// to two equal or nearly equal ends.
line repeated_points(random_engine& random, float threshold) {
    const float spread = std::isfinite(threshold) ? threshold * 2.0f + 1.0f : 10.0f;
    const line pool = {{1000.0f, 1000.0f},
                       {1000.0f + uniform(random, -spread, spread), 1000.0f},
                       {1000.0f, 1000.0f + uniform(random, -spread, spread)}};
    line points;
    for (std::size_t i = count_between(random, 3, 12); i > 0; --i) {
        points.push_back(pool[count_between(random, 0, pool.size() - 1)]);
    }
    switch (count_between(random, 0, 3)) {
    case 0:
        points.back() = points.front();
        break;
    case 1:
        points.back() = {std::nextafter(points.front().x, infinity),
                         std::nextafter(points.front().y, -infinity)};
        break;
    case 2:
        points.back() = {points.front().x + 0.0002f, points.front().y};
        break;
    }
    return points;
}

// Points on either side of an axis-parallel segment exactly at the threshold
// and one float step inside or outside it, beside the segment and beyond its
// ends.
line at_threshold(random_engine& random, float threshold) {
    const float t = std::isfinite(threshold) ? threshold : 1.0f;
    const float length = uniform(random, 1.0f, 4.0f) * (t + 1.0f);
    const bool along_x = count_between(random, 0, 1) == 0;
    const auto at = [along_x](float along, float across) {
        return along_x ? world_point{along, across} : world_point{across, along};
    };
    line points{at(0.0f, 0.0f)};
    for (std::size_t i = count_between(random, 1, 6); i > 0; --i) {
        const float offsets[] = {t, std::nextafter(t, 0.0f), std::nextafter(t, infinity)};
        const float across = offsets[count_between(random, 0, 2)];
        const float along = uniform(random, -t, length + t);
        points.push_back(at(along, count_between(random, 0, 1) == 0 ? across : -across));
    }
    points.push_back(at(length, 0.0f));
    return points;
}

// Three points within a few thresholds of each other.
line three_points(random_engine& random, float threshold) {
    const float side = std::isfinite(threshold) ? 3.0f * threshold + 1e-3f : 1.0f;
    line points(3);
    for (world_point& p : points) {
        p = {uniform(random, -side, side), uniform(random, -side, side)};
    }
    return points;
}

// A zigzag about an axis whose amplitude grows steadily, so that each part
// splits at its second last point, or stays level, so that many points are
// equally far from a part's segment.
line zigzag(random_engine& random, float) {
    const float step = uniform(random, 0.5f, 10.0f);
    const float amplitude = uniform(random, 0.0f, 30.0f);
    const float growth = count_between(random, 0, 1) == 0 ? 0.0f : uniform(random, 0.001f, 0.1f);
    line points(count_between(random, 3, 200));
    for (std::size_t i = 0; i < points.size(); ++i) {
        const float across = amplitude + growth * static_cast<float>(i);
        points[i] = {5000.0f + step * static_cast<float>(i), i % 2 == 0 ? across : -across};
    }
    return points;
}

// A scattered line with some coordinates infinite or not a number.
line with_non_finite_points(random_engine& random, float threshold) {
    line points = scattered(random, threshold);
    const float odd_values[] = {infinity, -infinity, not_a_number};
    for (std::size_t i = count_between(random, 1, 3); i > 0; --i) {
        world_point& p = points[count_between(random, 0, points.size() - 1)];
        (count_between(random, 0, 1) == 0 ? p.x : p.y) = odd_values[count_between(random, 0, 2)];
    }
    return points;
}

struct line_kind {
    const char* name;
    std::function<line(random_engine&, float threshold)> make;
};

bool same_bits(const world_point& a, const world_point& b) {
    return std::bit_cast<std::uint32_t>(a.x) == std::bit_cast<std::uint32_t>(b.x) &&
           std::bit_cast<std::uint32_t>(a.y) == std::bit_cast<std::uint32_t>(b.y);
}

std::string shown(const line& points) {
    std::string text;
    for (const world_point& p : points) {
        text += "(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ") ";
    }
    return text;
}

TEST(douglas_peucker, keeps_the_same_points_as_boost_geometry_simplify) {
    const line_kind kinds[] = {
        {"scattered", scattered},
        {"road walk", road_walk},
        {"collinear runs", collinear_runs},
        {"repeated points", repeated_points},
        {"at the threshold", at_threshold},
        {"three points", three_points},
        {"zigzag", zigzag},
        {"non-finite points", with_non_finite_points},
    };
    // Simplification is off below zero, which the caller decides.
    const float thresholds[] = {0.0f,  -0.0f, 1e-30f,  1e-3f,    0.5f,        1.0f,
                                10.0f, 1e3f,  2.5e19f, infinity, not_a_number};
    random_engine random(20240611);
    douglas_peucker simplifier;
    // How the lines came out, to show that they try every path.
    std::size_t partly_kept = 0;
    std::size_t ends_only = 0;
    std::size_t folded_to_one = 0;
    for (const line_kind& kind : kinds) {
        for (int round = 0; round < 300; ++round) {
            for (const float threshold : thresholds) {
                const line points = kind.make(random, threshold);
                line expected;
                boost::geometry::simplify(points, expected, threshold);
                const std::span<const world_point> kept = simplifier.simplify(points, threshold);
                ASSERT_EQ(kept.size(), expected.size())
                    << kind.name << ", threshold " << threshold << ": " << shown(points);
                for (std::size_t i = 0; i < kept.size(); ++i) {
                    ASSERT_TRUE(same_bits(kept[i], expected[i]))
                        << kind.name << ", threshold " << threshold << ", point " << i << ": "
                        << shown(points);
                }
                partly_kept += kept.size() > 2 && kept.size() < points.size();
                ends_only += kept.size() == 2;
                folded_to_one += kept.size() == 1;
            }
        }
    }
    EXPECT_GT(partly_kept, 1000u);
    EXPECT_GT(ends_only, 1000u);
    EXPECT_GT(folded_to_one, 100u);
}

// A zigzag whose amplitude grows keeps every point, split off one at a time
// from the end: 5,000 levels deep, on a thread of 64 KiB of stack that holds
// a few hundred levels of recursion.
TEST(douglas_peucker, splits_a_line_as_deep_as_it_is_long_on_a_small_stack) {
    line points(5000);
    for (std::size_t i = 0; i < points.size(); ++i) {
        const float across = 20.0f + 0.01f * static_cast<float>(i);
        points[i] = {10.0f * static_cast<float>(i), i % 2 == 0 ? across : -across};
    }
    struct job {
        const line* points;
        line kept;
    } work{&points, {}};
    pthread_attr_t attributes;
    ASSERT_EQ(pthread_attr_init(&attributes), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, std::size_t{64} << 10), 0);
    pthread_t thread;
    const auto run = [](void* argument) -> void* {
        job& work = *static_cast<job*>(argument);
        douglas_peucker simplifier;
        const std::span<const world_point> kept = simplifier.simplify(*work.points, 10.0f);
        work.kept.assign(kept.begin(), kept.end());
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attributes, run, &work), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
    ASSERT_EQ(work.kept.size(), points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        EXPECT_TRUE(same_bits(work.kept[i], points[i])) << i;
    }
}

} // namespace
} // namespace tarvane
