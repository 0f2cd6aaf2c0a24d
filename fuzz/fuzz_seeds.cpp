// Writes the seed corpus of every fuzz target into OUTDIR/<target>/.
//
//   fuzz_seeds OUTDIR

#include "support/seeds.hpp"
#include "support/temp_dir.hpp"

#include <exception>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

namespace {

void write_seeds(const std::filesystem::path& directory,
                 const std::vector<tarvane::fuzzing::seed>& seeds) {
    for (const auto& [name, bytes] : seeds) {
        tarvane::testing::write_file(directory / name, bytes);
    }
}

// The world seeds behind a first byte that chooses the size of the parts:
// small parts and one of about the size of a record.
std::vector<tarvane::fuzzing::seed> world_part_seeds() {
    std::vector<tarvane::fuzzing::seed> seeds;
    for (const auto& [name, bytes] : tarvane::fuzzing::world_file_seeds()) {
        for (const char part_size : {'\x00', '\x05', '\x1c'}) {
            seeds.push_back({name + "-part" + std::to_string(static_cast<int>(part_size)),
                             std::string(1, part_size) + bytes});
        }
    }
    return seeds;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: fuzz_seeds OUTDIR\n";
        return 2;
    }
    try {
        using namespace tarvane::fuzzing;
        const std::filesystem::path out = argv[1];
        write_seeds(out / "job_settings", job_file_seeds());
        write_seeds(out / "world_reader", world_file_seeds());
        write_seeds(out / "world_parts", world_part_seeds());
        write_seeds(out / "road_model", model_file_seeds());
        write_seeds(out / "job", model_file_seeds());
    } catch (const std::exception& error) {
        std::cerr << "fuzz_seeds: " << error.what() << '\n';
        return 1;
    }
    return 0;
}
