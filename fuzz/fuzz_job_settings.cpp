// Fuzzes the job configuration reader: the input is the job file.

#include "arma/exceptions.hpp"
#include "config/read_job_settings.hpp"
#include "support/temp_dir.hpp"

#include <cstddef>
#include <cstdint>
#include <regex>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const tarvane::testing::temp_dir directory;
    const auto job_file = directory / "job.cfg";
    tarvane::testing::write_file(job_file, std::string(reinterpret_cast<const char*>(data), size));
    try {
        const tarvane::job_settings settings = tarvane::read_job_settings(job_file);
        // Every compiled rule is searched as object loading searches it.
        for (const auto& rule : settings.tag_rules) {
            (void)std::regex_search("a3\\roads_f\\asf_10 25.p3d", rule.pattern);
        }
    } catch (const arma::application_exception&) {
        // Rejected job files are the expected outcome; anything else escaping
        // (another exception type, a crash) is a finding.
    }
    return 0;
}
