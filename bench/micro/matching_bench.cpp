// The per-end costs of matching: building the R-tree of piece ends and
// querying it once per end.
#include "config/job_settings.hpp"
#include "config/tag_rule.hpp"
#include "parallel/worker_pool.hpp"
#include "roads/library/model_library.hpp"
#include "roads/library/road_model.hpp"
#include "roads/network/end_index.hpp"
#include "roads/network/road_network.hpp"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdint>
#include <sstream>
#include <thread>

namespace {

using namespace tarvane;

// Roads of straight 10 m pieces, 100 pieces long, 50 m apart, each laid in
// driving order as a terrain maker places them; every fifth road is a branch
// piece's mouth away from a crossing to show three-way ends too.
struct grid_network {
    road_network network;
    model_library library{{}};
    tag_rule layer{tag_kind::layer, "road", {}};
    road_element main_element{{}, "main", road_element_kind::main, {}};
    std::int64_t ends = 0;

    explicit grid_network(std::int64_t pieces) {
        for (std::int64_t i = 0; i < pieces; ++i) {
            const float x = static_cast<float>(i % 100) * 10.0f;
            const float y = static_cast<float>(i / 100) * 50.0f;
            road_piece& piece = network.pieces.emplace_back();
            piece.element = &main_element;
            piece.rule = &layer;
            piece.front = {&piece, {x, y}, nullptr};
            piece.back = {&piece, {x + 10.0f, y}, nullptr};
            piece.two_ended = true;
            ends += 2;
        }
    }

    void unlink() {
        for (road_piece& piece : network.pieces) {
            piece.front.link = nullptr;
            piece.back.link = nullptr;
        }
    }
};

// The second argument of each: worker threads, 0 for one per hardware thread.
unsigned threads_of(const benchmark::State& state) {
    const auto threads = static_cast<unsigned>(state.range(1));
    return threads != 0 ? threads : std::max(1u, std::thread::hardware_concurrency());
}

void build_end_index_per_end(benchmark::State& state) {
    grid_network grid(state.range(0));
    std::ostringstream log;
    parallel::worker_pool pool(threads_of(state));
    for (auto _ : state) {
        end_index index;
        build_end_index(grid.network, index, pool, log);
        benchmark::DoNotOptimize(&index.trees());
        log.str({});
    }
    state.SetItemsProcessed(state.iterations() * grid.ends);
}
BENCHMARK(build_end_index_per_end)
    ->Args({100'000, 1})
    ->Args({1'000'000, 1})
    ->Args({1'000'000, 0})
    ->Unit(benchmark::kMillisecond);

void match_ends_per_end(benchmark::State& state) {
    grid_network grid(state.range(0));
    std::ostringstream log;
    job_settings settings;
    parallel::worker_pool pool(threads_of(state));
    end_index index;
    build_end_index(grid.network, index, pool, log);
    for (auto _ : state) {
        state.PauseTiming();
        grid.unlink();
        log.str({});
        state.ResumeTiming();
        match_ends(grid.network, index, settings, pool, log);
    }
    state.SetItemsProcessed(state.iterations() * grid.ends);
}
BENCHMARK(match_ends_per_end)
    ->Args({100'000, 1})
    ->Args({1'000'000, 1})
    ->Args({1'000'000, 0})
    ->Unit(benchmark::kMillisecond);

} // namespace
