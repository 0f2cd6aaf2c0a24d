// The per-field and per-object costs of reading a world file: binary_reader's
// fixed-size and counted reads, the world file reader's record loop, and the
// object loop of road loading over a clutter-heavy world.
#include "arma/io/binary_reader.hpp"
#include "arma/io/file_reader_source.hpp"
#include "arma/io/mapped_file_reader_source.hpp"
#include "arma/world/world_file_reader.hpp"
#include "config/job_settings.hpp"
#include "config/tag_rule.hpp"
#include "parallel/worker_pool.hpp"
#include "roads/library/model_library.hpp"
#include "roads/network/load_road_pieces.hpp"
#include "roads/network/road_network.hpp"
#include "support/p3d_writer.hpp"
#include "support/temp_dir.hpp"
#include "support/world_writer.hpp"

#include <array>
#include <benchmark/benchmark.h>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace {

using tarvane::testing::temp_dir;

temp_dir& scratch() {
    static temp_dir dir;
    return dir;
}

constexpr std::uint64_t field_file_bytes = std::uint64_t{16} << 20;

// A file of `bytes` bytes holding repeated sized strings of 32 characters
// (a count of 32 then 32 bytes), which also serves the fixed-size reads.
const std::filesystem::path& field_file() {
    static const std::filesystem::path path = [] {
        const std::filesystem::path file = scratch() / "fields.bin";
        std::string record(4, '\0');
        record[0] = 32;
        record += std::string(32, 'x');
        std::string bytes;
        bytes.reserve(field_file_bytes);
        while (bytes.size() + record.size() <= field_file_bytes) {
            bytes += record;
        }
        tarvane::testing::write_file(file, bytes);
        return file;
    }();
    return path;
}

template <class T>
void read_fields(benchmark::State& state) {
    const auto& path = field_file();
    std::int64_t fields = 0;
    for (auto _ : state) {
        arma::binary_reader reader(arma::io::open_file_reader_source(path));
        T value{};
        while (reader.remaining() >= sizeof(T)) {
            reader.read_value(value);
            benchmark::DoNotOptimize(value);
            ++fields;
        }
    }
    state.SetItemsProcessed(fields);
    state.SetBytesProcessed(fields * static_cast<std::int64_t>(sizeof(T)));
}

void binary_reader_read_u32(benchmark::State& state) {
    read_fields<std::uint32_t>(state);
}
BENCHMARK(binary_reader_read_u32)->Unit(benchmark::kMillisecond);

void binary_reader_read_transform(benchmark::State& state) {
    read_fields<std::array<float, 12>>(state);
}
BENCHMARK(binary_reader_read_transform)->Unit(benchmark::kMillisecond);

void binary_reader_read_sized_string(benchmark::State& state) {
    const auto& path = field_file();
    std::int64_t fields = 0;
    std::int64_t bytes = 0;
    std::string text;
    for (auto _ : state) {
        arma::binary_reader reader(arma::io::open_file_reader_source(path));
        while (reader.remaining() >= 36) {
            reader.read_sized_string(text);
            benchmark::DoNotOptimize(text.data());
            ++fields;
            bytes += 36;
        }
    }
    state.SetItemsProcessed(fields);
    state.SetBytesProcessed(bytes);
}
BENCHMARK(binary_reader_read_sized_string)->Unit(benchmark::kMillisecond);

// A world of `objects` records: one in `road_every` uses the road model, the
// others a few clutter models in other directories, as on a real terrain.
constexpr std::uint64_t world_objects = 1'000'000;
constexpr std::uint64_t road_every = 100;
const char* const road_model_path = "tarvane\\roads\\straight_10.p3d";
const std::array<const char*, 4> clutter_paths = {
    "a3\\plants_f\\tree\\t_pinusp3s_f.p3d", "a3\\plants_f\\bush\\b_neriumo2s_f.p3d",
    "a3\\rocks_f\\sharp\\sharprock_monolith.p3d", "a3\\structures_f\\walls\\stone_4m_f.p3d"};

const std::filesystem::path& world_file() {
    static const std::filesystem::path path = [] {
        const std::filesystem::path file = scratch() / "world.wrp";
        tarvane::testing::world_header header;
        header.w1 = header.h1 = 256;
        header.w2 = header.h2 = 128;
        tarvane::testing::world_file_stream_writer writer(file, header);
        for (std::uint64_t i = 0; i < world_objects; ++i) {
            const float x = static_cast<float>(i % 1000) * 10.0f;
            const float y = static_cast<float>(i / 1000) * 10.0f;
            const bool road = i % road_every == 0;
            writer.add(tarvane::testing::placement(x, y, 0.0f), static_cast<std::uint32_t>(i),
                       road ? road_model_path : clutter_paths[i % clutter_paths.size()]);
        }
        writer.close();

        // The road model: a straight 10 m piece, 6 m wide.
        const auto model = tarvane::testing::road_model_p3d({{"LB", {-3.0f, 0.0f, -5.0f}},
                                                             {"PB", {3.0f, 0.0f, -5.0f}},
                                                             {"LE", {-3.0f, 0.0f, 5.0f}},
                                                             {"PE", {3.0f, 0.0f, 5.0f}}});
        tarvane::testing::write_file(scratch() / "models" / "tarvane" / "roads" / "straight_10.p3d",
                                     tarvane::testing::p3d_file_bytes(model));
        return file;
    }();
    return path;
}

// Argument 0: the file is read through the buffer into copies of the
// records; 1: mapped, its records seen in place; 2: the same with the
// mapping's page work on a thread of its own.
void world_file_reader_next_object(benchmark::State& state) {
    const auto& path = world_file();
    const auto how = state.range(0);
    std::int64_t objects = 0;
    for (auto _ : state) {
        arma::binary_reader reader(how == 0
                                       ? arma::io::open_file_reader_source(path)
                                       : arma::io::open_mapped_file_reader_source(
                                             path, arma::io::default_mapping_window, how == 2));
        arma::world_file_reader world(reader);
        if (how == 0) {
            arma::world_object object;
            while (world.next_object(object)) {
                benchmark::DoNotOptimize(object.transform.data());
                ++objects;
            }
        } else {
            arma::world_object_view object;
            while (world.next_object(object)) {
                benchmark::DoNotOptimize(object.model_path.data());
                ++objects;
            }
        }
    }
    state.SetItemsProcessed(objects);
}
BENCHMARK(world_file_reader_next_object)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The whole object loop: read, prefix test, ignored directories, model
// lookup (from the second road object on answered from memory), placement.
void load_road_pieces_object_loop(benchmark::State& state) {
    const auto& path = world_file();
    tarvane::job_settings settings;
    settings.source = path;
    settings.search_path = {scratch() / "models"};
    settings.prefixes = {"tarvane\\roads\\"};
    // Argument: the job's threads (more than one pages the mapping on a
    // thread of its own).
    tarvane::parallel::worker_pool pool(static_cast<unsigned>(state.range(0)));
    settings.tag_rules.push_back({tarvane::tag_kind::layer, "road", std::regex("straight")});
    const tarvane::tag_rule untagged{tarvane::tag_kind::layer, "untagged", {}};
    std::int64_t objects = 0;
    std::size_t pieces = 0;
    for (auto _ : state) {
        tarvane::model_library library(settings.search_path);
        tarvane::road_network network;
        std::ostringstream log;
        tarvane::load_road_pieces(settings, library, untagged, network, pool, log);
        pieces = network.pieces.size();
        objects += static_cast<std::int64_t>(world_objects);
        state.PauseTiming(); // freeing the network is not part of the loop
        network.pieces.clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(objects);
    state.counters["pieces"] = static_cast<double>(pieces);
}
BENCHMARK(load_road_pieces_object_loop)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

} // namespace
