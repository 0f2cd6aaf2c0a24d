// The per-point cost of line tracing and simplification: one long road of
// alternating left and right arcs traced piece by piece and simplified into a
// sink that only counts.
#include "roads/library/road_model.hpp"
#include "roads/network/road_network.hpp"
#include "roads/tracing/line_simplifier.hpp"
#include "roads/tracing/line_tracer.hpp"
#include "roads/tracing/point_sink.hpp"
#include "support/world_writer.hpp"

#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdint>
#include <deque>

namespace {

using namespace tarvane;

class counting_sink final : public point_sink {
public:
    void reset() override {}
    void add_point(float x, float y) override {
        benchmark::DoNotOptimize(x);
        benchmark::DoNotOptimize(y);
        ++points;
    }
    std::int64_t points = 0;
};

constexpr double radius = 100.0;
constexpr double arc_degrees = 15.0;
constexpr double pi = 3.14159265358979323846;

// An arc piece from the model origin, heading north (+z), turning left
// (positive angle, counter-clockwise) or right about a centre `radius` aside.
road_element arc_element(bool left) {
    const double a = arc_degrees * pi / 180.0;
    const double side = left ? -radius : radius;
    road_element element;
    element.name = left ? "arc_l" : "arc_r";
    element.start = {0.0f, 0.0f};
    element.end = {static_cast<float>(side - side * std::cos(a)),
                   static_cast<float>(radius * std::sin(a))};
    element.curved = true;
    element.angle = static_cast<float>(left ? a : -a);
    element.centre = {static_cast<float>(side), 0.0f};
    return element;
}

// Pieces placed end to end: three left arcs, three right arcs, and so on.
struct winding_road {
    road_element left = arc_element(true);
    road_element right = arc_element(false);
    std::deque<road_piece> pieces;

    explicit winding_road(std::int64_t count) {
        double x = 0.0, y = 0.0, yaw = 0.0; // compass degrees
        for (std::int64_t i = 0; i < count; ++i) {
            const bool turn_left = (i / 3) % 2 == 0;
            const road_element& element = turn_left ? left : right;
            road_piece& piece = pieces.emplace_back();
            piece.transform = testing::placement(static_cast<float>(x), static_cast<float>(y),
                                                 static_cast<float>(yaw));
            piece.element = &element;
            piece.two_ended = true;
            const double s = std::sin(yaw * pi / 180.0);
            const double c = std::cos(yaw * pi / 180.0);
            x += element.end.x * c + element.end.z * s;
            y += element.end.z * c - element.end.x * s;
            yaw += turn_left ? -arc_degrees : arc_degrees;
        }
    }
};

// Traces the road as lines of `pieces_per_line` pieces.
std::int64_t trace(const winding_road& road, line_tracer& tracer, std::int64_t pieces_per_line) {
    std::int64_t in_line = 0;
    tracer.begin_line();
    for (const road_piece& piece : road.pieces) {
        tracer.trace_piece(piece, 1.0f, false);
        if (++in_line == pieces_per_line) {
            tracer.end_line();
            tracer.begin_line();
            in_line = 0;
        }
    }
    tracer.end_line();
    return 0;
}

void trace_and_simplify_per_point(benchmark::State& state) {
    const winding_road road(100'000);
    const std::int64_t pieces_per_line = state.range(0);
    // The points that reach the simplifier: traced with simplification off.
    counting_sink all;
    {
        line_simplifier off(all, -1.0f);
        line_tracer tracer(off, 1.0f);
        trace(road, tracer, pieces_per_line);
    }
    counting_sink kept;
    line_simplifier simplifier(kept, 10.0f);
    line_tracer tracer(simplifier, 1.0f);
    for (auto _ : state) {
        trace(road, tracer, pieces_per_line);
    }
    state.SetItemsProcessed(state.iterations() * all.points);
    state.counters["traced"] = static_cast<double>(all.points);
    state.counters["kept"] = static_cast<double>(kept.points / state.iterations());
}
BENCHMARK(trace_and_simplify_per_point)->Arg(20)->Arg(1000)->Unit(benchmark::kMillisecond);

} // namespace
