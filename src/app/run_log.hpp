#pragma once

#include "app/tee_log.hpp"

#include <boost/filesystem/path.hpp>
#include <boost/iostreams/device/file_descriptor.hpp>
#include <boost/iostreams/stream.hpp>
#include <optional>
#include <ostream>

namespace tarvane {

// Where a job reports after start-up. The log file is created (or emptied)
// when the run log is made; all progress then goes through a tee_log to the
// console and the file. When the file cannot be created the console is the
// only sink and the job still runs. A symbolic link or anything but a
// regular file at the log's name counts as a file that cannot be created,
// and is left as it was.
class run_log {
public:
    run_log(const boost::filesystem::path& file, std::ostream& console);
    run_log(const run_log&) = delete;
    run_log& operator=(const run_log&) = delete;

    bool has_file() const noexcept { return tee_.has_value(); }
    std::ostream& stream() noexcept;

private:
    // Declared in creation order: the tee, which holds the file stream, is
    // released first and hands its last characters to both sinks.
    std::ostream& console_;
    boost::iostreams::stream<boost::iostreams::file_descriptor_sink> file_;
    std::optional<tee_log> tee_;
};

} // namespace tarvane
