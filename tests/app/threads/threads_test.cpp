// The job's outputs do not depend on its threads: the sample terrain and a
// generated terrain of several thousand pieces (curves, crossroads, two layers
// and untagged pieces, a ring, the end report on) give the same bytes in every output file, the
// same run log and the same console with one thread, two, seven and the
// default, also with the world decoded in small parts on several threads. A
// bad TARVANE_THREADS value only adds its warning.

#include "support/process.hpp"
#include "support/temp_dir.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tarvane {
namespace {

namespace fs = std::filesystem;
using testing::process_options;
using testing::process_result;
using testing::run_process;
using testing::temp_dir;

// Every file the job wrote into its destination, by name, and its console.
struct job_outputs {
    std::map<std::string, std::string> files;
    std::string console;
};

// `part_bytes` sets the size of the parts the world's records are decoded in
// on several threads: small parts take these small worlds through the
// parallel loader, which by default only larger worlds reach.
job_outputs run_job(const fs::path& terrain, std::optional<std::string> threads,
                    std::optional<std::string> part_bytes = std::nullopt) {
    const fs::path destination = terrain / "out";
    fs::remove_all(destination);
    fs::create_directories(destination);
    process_options options;
    options.environment = {{"TARVANE_THREADS", threads},
                           {"TARVANE_TEST_WORLD_PART_BYTES", part_bytes}};
    const process_result job =
        run_process(TARVANE_BINARY, {(terrain / "example.cfg").string()}, options);
    EXPECT_TRUE(job.exited && job.exit_status == 0) << job.err;
    EXPECT_EQ(job.err, "");
    job_outputs outputs{{}, job.out};
    for (const fs::directory_entry& entry : fs::directory_iterator(destination)) {
        outputs.files[entry.path().filename().string()] = testing::read_file(entry.path());
    }
    return outputs;
}

void generate(const fs::path& terrain, const std::vector<std::string>& options) {
    std::vector<std::string> arguments = options;
    arguments.push_back(terrain.string());
    const process_result made =
        run_process(fs::path(TARVANE_TOOLS_DIR) / "sample_terrain", arguments);
    ASSERT_TRUE(made.exited && made.exit_status == 0) << made.err;
}

class any_thread_count : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(any_thread_count, gives_byte_identical_outputs_and_log) {
    const temp_dir dir;
    const fs::path terrain = dir / "terrain";
    generate(terrain, GetParam());
    const job_outputs alone = run_job(terrain, "1");
    // .shp, .shx, .dbf, .log and the template, and the end report's set when on.
    ASSERT_GE(alone.files.size(), 5u);
    ASSERT_GT(alone.files.at("sample_terrain.shp").size(), 1000u);
    using setting = std::optional<std::string>;
    const std::vector<std::pair<setting, setting>> runs = {
        {"2", {}}, {"7", {}}, {{}, {}}, {"2", "997"}, {"7", "4096"}, {{}, "1024"}};
    for (const auto& [threads, part_bytes] : runs) {
        const job_outputs outputs = run_job(terrain, threads, part_bytes);
        const std::string shown =
            threads.value_or("default") + " threads, parts of " + part_bytes.value_or("default");
        EXPECT_EQ(outputs.console, alone.console) << shown;
        ASSERT_EQ(outputs.files.size(), alone.files.size()) << shown;
        for (const auto& [name, bytes] : alone.files) {
            // Whole files compared byte for byte (as cmp does), named on failure.
            EXPECT_TRUE(outputs.files.at(name) == bytes) << name << " with " << shown;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    terrains, any_thread_count,
    ::testing::Values(std::vector<std::string>{},
                      std::vector<std::string>{"--pieces", "12000", "--clutter", "300",
                                               "--unjoined-ends"}),
    [](const auto& info) { return info.param.empty() ? "sample" : "generated"; });

TEST(thread_count_variable, with_a_bad_value_warns_after_the_settings_and_runs_as_by_default) {
    const temp_dir dir;
    const fs::path terrain = dir / "terrain";
    generate(terrain, {});
    const job_outputs reference = run_job(terrain, std::nullopt);
    for (const char* bad : {"0", "-3", "many", "4 threads"}) {
        const job_outputs outputs = run_job(terrain, std::string(bad));
        const std::string warning = std::string("Warning: TARVANE_THREADS=\"") + bad +
                                    "\" is not a whole number from 1 to 256; the job uses every "
                                    "available core.\n";
        // The warning follows the echo of the settings and its empty line.
        std::string expected = reference.console;
        const std::size_t echo_end = expected.find("\n\n", expected.find("Destination directory"));
        ASSERT_NE(echo_end, std::string::npos);
        expected.insert(echo_end + 2, warning);
        EXPECT_EQ(outputs.console, expected) << bad;
        const std::string& log = outputs.files.at("sample_terrain.log");
        EXPECT_NE(log.find(warning), std::string::npos) << bad;
        for (const auto& [name, bytes] : reference.files) {
            if (name != "sample_terrain.log") {
                EXPECT_TRUE(outputs.files.at(name) == bytes) << name << " with " << bad;
            }
        }
    }
}

} // namespace
} // namespace tarvane
