// Fuzzes the job configuration reader: the input is the job file.

#include "config/read_job_settings.hpp"
#include "errors/application_exception.hpp"
#include "support/temp_dir.hpp"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const tarvane::testing::temp_dir directory;
    const auto job_file = directory / "job.cfg";
    tarvane::testing::write_file(job_file, std::string(reinterpret_cast<const char*>(data), size));
    try {
        // Reading compiles every rule. Searching with them is left out: a
        // backtracking ECMAScript search takes exponential time on patterns
        // such as "(a+)+b" by its nature, whoever wrote them.
        const tarvane::job_settings settings = tarvane::read_job_settings(job_file);
        (void)settings;
    } catch (const tarvane::application_exception&) {
        // Rejected job files are the expected outcome; anything else escaping
        // (another exception type, a crash) is a finding.
    }
    return 0;
}
