// Paths as terrain makers write them on Windows: the sample terrain laid out
// on drive P: (scripts/test-windows maps one in its Wine prefix), so that its
// job file names the world, the destination and the model search path as
// "P:\\..." with backslashes, gives the same outputs as the same terrain in
// the temporary directory. The model lookup finds the generator's models,
// whose folders it spells in another case than the world file, through the
// file system's own case-insensitivity.

#include "support/process.hpp"
#include "support/system.hpp"
#include "support/temp_dir.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace tarvane {
namespace {

namespace fs = std::filesystem;
using testing::process_result;
using testing::run_process;

// A directory of its own on drive P:, removed with everything in it.
class drive_p_directory {
public:
    drive_p_directory() {
        std::random_device random;
        path_ = fs::path("P:\\") / ("tarvane-drive-test-" + std::to_string(random()));
    }
    ~drive_p_directory() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    drive_p_directory(const drive_p_directory&) = delete;
    drive_p_directory& operator=(const drive_p_directory&) = delete;

    const fs::path& path() const noexcept { return path_; }

private:
    fs::path path_;
};

void replace_all(std::string& text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

// Generates the sample terrain at `root` and runs its job there: every output
// by name, with the terrain's root in the run log written as "ROOT".
std::map<std::string, std::string> outputs_of_terrain_at(const fs::path& root) {
    const process_result made =
        run_process(fs::path(TARVANE_TOOLS_DIR) / "sample_terrain", {root.string()});
    EXPECT_TRUE(made.exited && made.exit_status == 0) << made.err;
    const std::string job = testing::read_file(root / "example.cfg");
    EXPECT_NE(job.find("source \"" + root.string().substr(0, 2)), std::string::npos) << job;
    const process_result run = run_process(TARVANE_BINARY, {(root / "example.cfg").string()});
    EXPECT_TRUE(run.exited && run.exit_status == 0) << run.err;
    std::map<std::string, std::string> outputs;
    for (const fs::directory_entry& entry : fs::directory_iterator(root / "out")) {
        std::string bytes = testing::read_file(entry.path());
        if (entry.path().extension() == ".log") {
            replace_all(bytes, root.string(), "ROOT");
        }
        outputs[entry.path().filename().string()] = bytes;
    }
    return outputs;
}

TEST(drive_paths, a_terrain_on_drive_p_gives_the_outputs_it_gives_anywhere_else) {
    if (testing::posix_system) {
        GTEST_SKIP() << "Windows only: drive letters";
    }
    if (!fs::is_directory("P:\\")) {
        GTEST_SKIP() << "no drive P: (scripts/test-windows maps one)";
    }
    const drive_p_directory on_p;
    const testing::temp_dir elsewhere;
    const std::map<std::string, std::string> from_p = outputs_of_terrain_at(on_p.path());
    const std::map<std::string, std::string> from_temp =
        outputs_of_terrain_at(elsewhere / "terrain");
    ASSERT_GE(from_p.size(), 5u); // .shp, .shx, .dbf, .log and the template
    ASSERT_EQ(from_p.size(), from_temp.size());
    for (const auto& [name, bytes] : from_temp) {
        EXPECT_TRUE(from_p.at(name) == bytes) << name;
    }
}

} // namespace
} // namespace tarvane
