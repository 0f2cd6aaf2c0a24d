// Fuzzes a whole job on one fuzzed model file: a small fixed world places the
// model many times (directly and through an alias), and every phase runs as
// the job run calls them, down to the shapefile, the library template and the
// report of unjoined road ends, through the job's own function.

#include "app/job_phases.hpp"
#include "arma/exceptions.hpp"
#include "config/job_settings.hpp"
#include "output/output_error.hpp"
#include "parallel/worker_pool.hpp"
#include "platform/directory.hpp"
#include "support/seeds.hpp"
#include "support/temp_dir.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <regex>
#include <streambuf>
#include <string>
#include <vector>

namespace {

// Swallows the progress lines: the phases format them, nobody reads them.
class null_buffer : public std::streambuf {
protected:
    int_type overflow(int_type c) override { return traits_type::not_eof(c); }
};

struct job_fixture {
    tarvane::testing::temp_dir directory;
    tarvane::job_settings settings;
    tarvane::tag_rule untagged_rule{tarvane::tag_kind::layer, "untagged", std::regex()};
    std::filesystem::path model_file;
    tarvane::platform::directory destination;

    job_fixture() {
        settings.source = directory / "world.wrp";
        settings.destination = directory / "out";
        settings.search_path = {directory / "models"};
        settings.prefixes = {"roads\\"};
        settings.aliases = {{"roads\\alias.p3d", "roads\\piece.p3d"}};
        settings.tag_rules = {
            {tarvane::tag_kind::layer, "asphalt", std::regex("piece")},
            {tarvane::tag_kind::glue, "", std::regex("alias")},
        };
        tarvane::testing::write_file(settings.source, tarvane::fuzzing::job_world_bytes());
        std::filesystem::create_directories(settings.destination);
        model_file = directory / "models" / "roads" / "piece.p3d";
        destination = tarvane::platform::directory::open(settings.destination);
        settings.unjoined_ends = true;
    }
};

void run_job(const job_fixture& job) {
    null_buffer discard;
    std::ostream log(&discard);
    tarvane::parallel::worker_pool one_thread(1);
    tarvane::run_job_phases(job.settings, job.untagged_rule, job.destination, "world", one_thread,
                            log);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const job_fixture job;
    tarvane::testing::write_file(job.model_file,
                                 std::string(reinterpret_cast<const char*>(data), size));
    try {
        run_job(job);
    } catch (const arma::format_exception&) {
    } catch (const tarvane::output_error&) {
    }
    return 0;
}
