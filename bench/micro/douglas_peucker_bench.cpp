// The cost of Douglas-Peucker alone, per point of the lines it is given:
// lines shaped like traced roads of alternating left and right arcs, a few
// arcs long or a few hundred (thousands of points, split deep), made once
// before the timing.
#include "roads/tracing/douglas_peucker.hpp"

#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

namespace {

using namespace tarvane;

constexpr double pi = 3.14159265358979323846;

// A road of `pieces` arcs of 15 degrees and radius 100, three to the left,
// three to the right and so on, traced in steps of `step_degrees`; each arc
// shares its first point with the previous arc's last.
std::vector<world_point> winding_line(std::int64_t pieces, double step_degrees, double x0,
                                      double y0) {
    std::vector<world_point> line;
    double x = x0, y = y0, heading = 0.0; // radians, counter-clockwise from east
    const double radius = 100.0;
    const double arc = 15.0 * pi / 180.0;
    const int steps = static_cast<int>(std::lround(15.0 / step_degrees));
    line.push_back({static_cast<float>(x), static_cast<float>(y)});
    for (std::int64_t i = 0; i < pieces; ++i) {
        const double turn = (i / 3) % 2 == 0 ? 1.0 : -1.0;
        const double cx = x - turn * radius * std::sin(heading);
        const double cy = y + turn * radius * std::cos(heading);
        const double start = std::atan2(y - cy, x - cx);
        for (int s = 1; s <= steps; ++s) {
            const double a = start + turn * arc * s / steps;
            line.push_back({static_cast<float>(cx + radius * std::cos(a)),
                            static_cast<float>(cy + radius * std::sin(a))});
        }
        x = line.back().x;
        y = line.back().y;
        heading += turn * arc;
    }
    return line;
}

void simplify_lines(benchmark::State& state) {
    const std::int64_t pieces_per_line = state.range(0);
    const auto threshold = static_cast<float>(state.range(1));
    std::vector<std::vector<world_point>> lines;
    std::int64_t points = 0;
    for (std::int64_t i = 0; points < 200'000; ++i) {
        lines.push_back(winding_line(pieces_per_line, 2.0, 3000.0 + 7.0 * i, 5000.0 - 3.0 * i));
        points += static_cast<std::int64_t>(lines.back().size());
    }
    douglas_peucker simplifier;
    std::int64_t kept = 0;
    for (auto _ : state) {
        kept = 0;
        for (const std::vector<world_point>& line : lines) {
            const std::span<const world_point> result = simplifier.simplify(line, threshold);
            benchmark::DoNotOptimize(result.data());
            kept += static_cast<std::int64_t>(result.size());
        }
    }
    state.SetItemsProcessed(state.iterations() * points);
    state.counters["lines"] = static_cast<double>(lines.size());
    state.counters["kept"] = static_cast<double>(kept);
}
BENCHMARK(simplify_lines)
    ->Args({4, 2})
    ->Args({20, 2})
    ->Args({342, 2})
    ->Args({342, 10})
    ->Unit(benchmark::kMicrosecond);

} // namespace
