// sample_terrain: writes a complete example job for Tarvane into a directory.
//
//   sample_terrain [--pieces N] [--clutter N] [--grid N] [--seed S] [--stacked N]
//                  [--road-length N] [--unjoined-ends] DIRECTORY
//
// DIRECTORY receives
//   p/, addons/       two search-path roots with the road models (MLOD P3D)
//   world/sample_terrain.wrp
//   out/              the job's destination (created empty)
//   example.cfg       the commented job file
//   expected.txt      what was laid out, for checking the job's outputs
// The same options always give the same files.

#include "example_terrain.hpp"
#include "job_file.hpp"
#include "road_kit.hpp"

#include <charconv>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>

namespace fs = std::filesystem;
using namespace tarvane::sample;
namespace testing = tarvane::testing;

namespace {

constexpr const char* usage =
    "usage: sample_terrain [--pieces N] [--clutter N] [--grid N] [--seed S] [--stacked N]\n"
    "                      [--road-length N] [--unjoined-ends] DIRECTORY\n"
    "  --pieces N   road pieces in all (default: the hand-laid example alone);\n"
    "               serpentine filler roads are added beside it up to N\n"
    "  --clutter N  trees, buildings and walls (default 400)\n"
    "  --grid N     size of the world's grids, N x N (default 64)\n"
    "  --seed S     seed of the filler roads and the clutter (default 1)\n"
    "  --stacked N  N more road pieces, all at one point (default 0)\n"
    "  --road-length N  a filler road ends at a gap once it holds N pieces\n"
    "               (default 0: filler roads end at random gaps alone)\n"
    "  --unjoined-ends  the job also writes the report of unjoined road ends\n";

// Thrown for a bad command line. It carries no text, since main answers it with the whole usage
// message.
struct usage_error {};

// Accepts the text only if from_chars consumes all of it: "12x" stops at the x and is refused, as
// are an empty text, a leading space or plus sign, and a value too large for T. The callers use
// unsigned types, so "-5" is refused too.
template <typename T>
T number(std::string_view text) {
    T value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size()) {
        throw usage_error{};
    }
    return value;
}

void generate(const fs::path& directory, const terrain_options& options,
              const job_choices& choices) {
    // Made absolute because the job file takes relative paths from the working directory of
    // whoever runs the job; this way the example runs from anywhere.
    const fs::path root = fs::absolute(directory);
    // The order is part of the contract with the kit: a model with root 0 goes below "p" and one
    // with root 1 below "addons".
    const std::vector<fs::path> search_path = {root / "p", root / "addons"};
    const fs::path world = root / "world" / "sample_terrain.wrp";
    const fs::path destination = root / "out";
    // Directories that already exist are no error, and whatever they hold stays there.
    for (const auto& dir : {root, root / "world", destination}) {
        fs::create_directories(dir);
    }

    const road_kit kit;
    kit.write(search_path);

    manifest record;
    testing::world_header header;
    header.w1 = header.h1 = header.w2 = header.h2 = options.grid;
    // Grid times value stays 20480: a grid of 64 gives 320, one of 128 gives 160. main refuses a
    // grid of 0 before this division.
    header.value = 20480.0f / static_cast<float>(options.grid);
    header.names = {{"ca\\sample\\data\\grass.rvmat"}, {"ca\\sample\\data\\sand.rvmat"}};
    {
        testing::world_file_stream_writer writer(world, header);
        road_layout layout(writer, kit, record);
        // The filler roads and the clutter draw from this one engine. The standard fixes the
        // sequence of mt19937 for a given seed, which the promise of repeatable files rests on.
        std::mt19937 random(options.seed);
        lay_example_network(layout);
        lay_filler_roads(layout, options.pieces, options.road_length, random);
        stack_pieces(layout, options.stacked);
        scatter_clutter(layout, options.clutter, random);
        // The world is closed before the job file and the manifest are written. The manifest has
        // to wait in any case, because its counts and roads are filled in while the layout runs.
        writer.close();
    }

    write_job_file(root / "example.cfg", {world, destination, search_path}, choices);
    record.write(root / "expected.txt");

    std::cout << "Sample terrain in " << root.string() << ": " << record.objects << " objects, "
              << record.road_pieces << " road pieces in " << record.roads.size() << " roads.\n"
              << "Run: tarvane " << (root / "example.cfg").string() << "\n";
    if (record.inexact_joints != 0) {
        std::cout << record.inexact_joints
                  << " joints are one float step apart (still within the snap distance).\n";
    }
}

} // namespace

int main(int argc, char** argv) {
    terrain_options options;
    job_choices choices;
    fs::path directory;
    try {
        for (int i = 1; i < argc; ++i) {
            const std::string_view arg = argv[i];
            // Fetches the value of the current option and moves i past it, so the loop does not
            // read it again as an argument. The next argument is taken whatever it looks like: in
            // "--pieces --grid" the value is "--grid", which number then refuses.
            const auto value = [&]() -> std::string_view {
                if (i + 1 >= argc) {
                    throw usage_error{};
                }
                return argv[++i];
            };
            if (arg == "--pieces") {
                options.pieces = number<std::uint64_t>(value());
            } else if (arg == "--clutter") {
                options.clutter = number<std::uint64_t>(value());
            } else if (arg == "--grid") {
                options.grid = number<std::uint32_t>(value());
            } else if (arg == "--stacked") {
                options.stacked = number<std::uint64_t>(value());
            } else if (arg == "--road-length") {
                options.road_length = number<std::uint64_t>(value());
            } else if (arg == "--seed") {
                options.seed = number<std::uint32_t>(value());
            } else if (arg == "--unjoined-ends") {
                choices.unjoined_ends = true;
            } else if (arg == "--help" || arg == "-h") {
                // Help ends the program at once, so it needs no DIRECTORY and later arguments are
                // not looked at.
                std::cout << usage;
                return 0;
            } else if (!arg.empty() && arg[0] != '-' && directory.empty()) {
                // Only one DIRECTORY is accepted; a second one finds `directory` filled and falls
                // through to the usage error, like an unknown option.
                directory = std::string(arg);
            } else {
                throw usage_error{};
            }
        }
        if (directory.empty() || options.grid == 0) {
            throw usage_error{};
        }
    } catch (const usage_error&) {
        // Exit status 2 means a bad command line, with nothing written yet; status 1 below means
        // that generating failed, possibly with some files already in place.
        std::cerr << usage;
        return 2;
    }
    try {
        generate(directory, options, choices);
    } catch (const std::exception& error) {
        std::cerr << "sample_terrain: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
